/*
 * The constructor fixes the limit once, and charge is the only place that spends. Lookups and
 * waits both pay through charge, so spent_ and the first cut-short reason are set in one place and
 * never cleared.
 */
#include "engine/terminal/permissions/reading_budget.hpp"

#include <algorithm>
#include <limits>

namespace engine::terminal::permissions {

ReadingBudget::ReadingBudget(std::size_t line_bytes, std::stop_token stop, Watch watch)
    : limit_(std::max(kFloorUnits, line_bytes > std::numeric_limits<std::size_t>::max() / kUnitsPerLineByte
                                       ? std::numeric_limits<std::size_t>::max()
                                       : line_bytes * kUnitsPerLineByte)),
      stop_(std::move(stop)),
      watch_(std::move(watch)) {}

bool ReadingBudget::charge(std::size_t units) {
    if (watch_) watch_(units);
    if (spent_ || stop_seen()) return false;
    // Comparing against limit_ - charged_ keeps charged_ + units from overflowing. A failed charge
    // sets charged_ to limit_, so affordable_wait and every later charge see nothing left.
    if (units > limit_ - charged_) {
        spent_ = true;
        charged_ = limit_;
        cut_short("reading it costs more than its length allows");
        return false;
    }
    charged_ += units;
    return true;
}

bool ReadingBudget::stopped() {
    if (watch_) watch_(0);
    return stop_seen();
}

bool ReadingBudget::stop_seen() {
    if (!stop_.stop_requested()) return false;
    spent_ = true;
    cut_short("the run was stopped");
    return true;
}

bool ReadingBudget::charge_wait(std::chrono::nanoseconds waited) {
    const auto micros = std::chrono::ceil<std::chrono::microseconds>(std::max(waited, std::chrono::nanoseconds::zero()));
    const auto units = static_cast<std::size_t>(micros.count()) * kUnitsPerWaitMillisecond / 1000;
    // A wait is held to what the rest pays for (affordable_wait); what it
    // overran by, ending the other program, is not a cost of the line.
    return charge(std::min(units, limit_ - charged_));
}

std::chrono::milliseconds ReadingBudget::affordable_wait() const {
    if (spent_) return std::chrono::milliseconds::zero();
    return std::chrono::milliseconds((limit_ - charged_) / kUnitsPerWaitMillisecond);
}

void ReadingBudget::cut_short(std::string reason) {
    if (!cut_short_) cut_short_ = std::move(reason);
}

}  // namespace engine::terminal::permissions
