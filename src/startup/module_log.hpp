#pragma once
// The logger of the start-up and the exit.

#include <memory>

#include "core/log.hpp"

namespace startup {

inline const std::shared_ptr<spdlog::logger>& log() {
    static auto logger = core::logger_for("Vestrel::startup");
    return logger;
}

}  // namespace startup
