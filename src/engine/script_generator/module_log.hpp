#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::script_generator {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::script_generator");
    return log;
}

}  // namespace engine::script_generator
