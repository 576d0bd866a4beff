#include "engine/terminal/permissions/reading_budget.hpp"

#include <algorithm>
#include <limits>

namespace engine::terminal::permissions {

ReadingBudget::ReadingBudget(std::size_t line_bytes, std::stop_token stop)
    : limit_(std::max(kFloorUnits, line_bytes > std::numeric_limits<std::size_t>::max() / kUnitsPerLineByte
                                       ? std::numeric_limits<std::size_t>::max()
                                       : line_bytes * kUnitsPerLineByte)),
      stop_(std::move(stop)) {}

bool ReadingBudget::charge(std::size_t units) {
    if (spent_) return false;
    if (stop_.stop_requested()) {
        spent_ = true;
        cut_short("the run was stopped");
        return false;
    }
    if (units > limit_ - charged_) {
        spent_ = true;
        charged_ = limit_;
        cut_short("reading it costs more than its length allows");
        return false;
    }
    charged_ += units;
    return true;
}

void ReadingBudget::cut_short(std::string reason) {
    if (!cut_short_) cut_short_ = std::move(reason);
}

}  // namespace engine::terminal::permissions
