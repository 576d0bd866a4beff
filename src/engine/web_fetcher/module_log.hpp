#pragma once
// The logger of this module.

#include <memory>

#include "core/log.hpp"

namespace engine::web_fetcher {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::web_fetcher");
    return log;
}

}  // namespace engine::web_fetcher
