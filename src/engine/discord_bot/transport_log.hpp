#pragma once
// The logger of this module's transport.

#include <memory>

#include "core/log.hpp"

namespace engine::discord_bot {

inline const std::shared_ptr<spdlog::logger>& transport_logger() {
    static auto log = core::logger_for("Vestrel::engine::discord_bot");
    return log;
}

}  // namespace engine::discord_bot
