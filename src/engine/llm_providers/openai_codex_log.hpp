#pragma once
// The logger of the subscription service client and its stream reader.

#include <memory>

#include "core/log.hpp"

namespace engine::llm_providers::openai_codex {

inline const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel::engine::llm_providers::openai_codex");
    return log;
}

}  // namespace engine::llm_providers::openai_codex
