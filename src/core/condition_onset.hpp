#pragma once
// A condition looked at again and again (nothing in front, say) is logged when
// it begins, not at every look while it lasts.
//
//   static core::ConditionOnset nothing_in_front;
//   if (nothing_in_front.begins(!desktop.front_application())) log->info("...");

#include <atomic>

namespace core {

class ConditionOnset {
public:
    // True when `holds` and it did not hold at the look before; safe from any thread.
    bool begins(bool holds) {
        const bool held = held_.exchange(holds);
        return holds && !held;
    }

private:
    std::atomic<bool> held_ = false;
};

}  // namespace core
