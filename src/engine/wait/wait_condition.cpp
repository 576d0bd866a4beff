/*
 * Renders a WaitCondition as one line of log text through std::visit, with one call operator per
 * alternative printing the type's name and fields.
 */
#include "engine/wait/wait_condition.hpp"

#include <fmt/format.h>

namespace engine::wait {

std::string debug_text(const WaitCondition& condition) {
    // std::visit needs an overload for every alternative, so a type added to WaitCondition will
    // not compile until it gets one here; doubled braces print as single literal braces.
    struct Describe {
        std::string operator()(const DomStable& c) const {
            return fmt::format("DomStable {{ threshold_ms: {} }}", c.threshold_ms);
        }
        std::string operator()(const ElementCountChanged& c) const {
            return fmt::format("ElementCountChanged {{ from: {} }}", c.from);
        }
        std::string operator()(const ElementCountDelta& c) const {
            return fmt::format("ElementCountDelta {{ from: {}, min_delta: {} }}", c.from, c.min_delta);
        }
        std::string operator()(const ElementPresent& c) const {
            return fmt::format("ElementPresent {{ selector: \"{}\" }}", c.selector);
        }
        std::string operator()(const ElementNotPresent& c) const {
            return fmt::format("ElementNotPresent {{ selector: \"{}\" }}", c.selector);
        }
        std::string operator()(const NetworkIdle& c) const {
            return fmt::format("NetworkIdle {{ threshold_ms: {} }}", c.threshold_ms);
        }
        std::string operator()(const MinimumWait& c) const {
            // The duration prints as its millisecond count followed by a unit, e.g. 500ms gives
            // "MinimumWait { duration: 500ms }".
            return fmt::format("MinimumWait {{ duration: {}ms }}", c.duration.count());
        }
    };
    return std::visit(Describe{}, condition);
}

}  // namespace engine::wait
