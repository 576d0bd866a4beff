#pragma once
// The logger of the terminal permission policy.

#include <memory>

#include "core/log.hpp"

namespace engine::terminal::permissions {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::terminal::permissions");
    return log;
}

}  // namespace engine::terminal::permissions
