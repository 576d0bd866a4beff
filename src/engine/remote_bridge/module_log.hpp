#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::remote_bridge {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::remote_bridge");
    return log;
}

}  // namespace engine::remote_bridge
