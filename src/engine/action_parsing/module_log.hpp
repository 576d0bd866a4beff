#pragma once
// The logger of the action language.

#include <memory>

#include "core/log.hpp"

namespace engine::action_parsing {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::action_parsing");
    return log;
}

}  // namespace engine::action_parsing
