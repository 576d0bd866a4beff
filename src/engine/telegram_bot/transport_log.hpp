#pragma once
// The logger of this module's transport.

#include <memory>

#include "core/log.hpp"

namespace engine::telegram_bot {

inline const std::shared_ptr<spdlog::logger>& transport_logger() {
    static auto log = core::logger_for("Vestrel::engine::telegram_bot");
    return log;
}

}  // namespace engine::telegram_bot
