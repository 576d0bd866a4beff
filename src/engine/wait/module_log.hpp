#pragma once
// The logger of the waits.

#include <memory>

#include "core/log.hpp"

namespace engine::wait {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto logger = core::logger_for("Vestrel::engine::wait");
    return logger;
}

}  // namespace engine::wait
