#pragma once
// The one shape of every test installer of process-wide state (desktop, random
// source, script runner, secret store, environment variable, logger sinks): the
// constructor installs a value, the destructor puts back whatever was installed
// before, and the installer is neither copied nor moved. Nested installers of the
// same slot therefore unwind in order.
//
// A slot says how to read and write one piece of state:
//
//   struct RandomSlot {
//       using Value = core::Random*;
//       Value installed() const { return core::installed_random(); }
//       void install(Value value) const { core::set_random(value); }
//   };
//   test_support::Scoped<RandomSlot> random(&fixed);
//
// Slots without data are empty; a slot with data (a variable's name, a logger)
// is passed after the value. The process-state guard reads the same slots.

#include <utility>

namespace test_support {

template <class Slot>
class Scoped {
public:
    using Value = typename Slot::Value;

    explicit Scoped(Value value, Slot slot = {}) : slot_(std::move(slot)), previous_(slot_.installed()) {
        slot_.install(std::move(value));
    }
    ~Scoped() { slot_.install(std::move(previous_)); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    [[no_unique_address]] Slot slot_;
    Value previous_;
};

}  // namespace test_support
