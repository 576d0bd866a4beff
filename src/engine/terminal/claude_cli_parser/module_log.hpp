#pragma once
// The logger of the coding-agent stream parser.

#include <memory>

#include "core/log.hpp"

namespace engine::terminal::claude_cli_parser {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::terminal::claude_cli_parser");
    return log;
}

}  // namespace engine::terminal::claude_cli_parser
