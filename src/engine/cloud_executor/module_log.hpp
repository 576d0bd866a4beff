#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::cloud_executor {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::cloud_executor");
    return log;
}

}  // namespace engine::cloud_executor
