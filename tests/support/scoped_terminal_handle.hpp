#pragma once
// The handle through which terminal events reach the page, for one scope; for
// tests of start-up code that hands it over.
//
//   test_support::ScopedTerminalHandle terminal_handle(nullptr);

#include <memory>
#include <shared_mutex>

#include "engine/terminal/executor/shared_state.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct TerminalHandleSlot {
    using Value = std::shared_ptr<core::AppHandle>;
    Value installed() const {
        std::shared_lock lock(engine::terminal::executor::APP_HANDLE.mutex);
        return engine::terminal::executor::APP_HANDLE.handle;
    }
    void install(Value handle) const { engine::terminal::executor::set_app_handle(std::move(handle)); }
};
using ScopedTerminalHandle = Scoped<TerminalHandleSlot>;

}  // namespace test_support
