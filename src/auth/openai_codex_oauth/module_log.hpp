#pragma once
// The logger of the subscription sign-in.

#include <memory>

#include "core/log.hpp"

namespace auth::openai_codex_oauth {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::auth::openai_codex_oauth");
    return log;
}

}  // namespace auth::openai_codex_oauth
