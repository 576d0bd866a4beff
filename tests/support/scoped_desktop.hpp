#pragma once
// Installs a simulated desktop as the process-wide desktop for one scope.
//
//   test_support::ScopedDesktop desktop(std::move(simulated));
//   ... code under test acts on platform::desktop::current() ...
//   EXPECT_EQ(desktop->clipboard_text().value(), "Hi");

#include <memory>

#include "platform/desktop/desktop.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct DesktopSlot {
    using Value = platform::desktop::Desktop*;
    Value installed() const { return platform::desktop::installed(); }
    void install(Value desktop) const { platform::desktop::set_current(desktop); }
};

class ScopedDesktop {
public:
    explicit ScopedDesktop(std::unique_ptr<platform::desktop::SimulatedDesktop> desktop)
        : desktop_(std::move(desktop)), installed_(desktop_.get()) {}

    platform::desktop::SimulatedDesktop& operator*() { return *desktop_; }
    platform::desktop::SimulatedDesktop* operator->() { return desktop_.get(); }

private:
    std::unique_ptr<platform::desktop::SimulatedDesktop> desktop_;
    Scoped<DesktopSlot> installed_;
};

}  // namespace test_support
