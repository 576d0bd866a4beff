#pragma once
// Prompt-only automations: planned from a typed task and stored without a
// recording, or, for agent mode, a bare row the run works against. When the
// planner answers the task directly, the row is stored with a completed run
// that holds the answer. The rows of one outcome are written in one
// transaction: a store failure leaves nothing behind.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "configuration/state.hpp"
#include "core/result.hpp"

namespace engine::synthetic_automation {

struct SyntheticGenerationResponse {
    bool success = false;
    std::optional<std::int64_t> automation_id;
    std::optional<std::string> error;
    std::optional<std::string> generated_name;
    std::optional<std::string> direct_response;
    std::optional<std::int64_t> execution_run_id;
};

// All six keys in order, null where absent.
void to_json(nlohmann::ordered_json& out, const SyntheticGenerationResponse& value);

// `api_key` is accepted and never used: the credential always comes from the
// settings. `api_choice` replaces the setting when given. Missing credentials
// and planning failures come back inside the record; store failures as errors.
core::Result<SyntheticGenerationResponse> generate_synthetic_automation(
    const configuration::state::ServiceAccess& app, const std::string& prompt, const std::string& name,
    const std::optional<std::string>& api_key, const std::optional<std::string>& api_choice);

// A row with empty scripts; no run, no model call.
core::Result<SyntheticGenerationResponse> create_agent_mode_automation(
    const configuration::state::ServiceAccess& app, const std::string& objective, const std::string& name);

}  // namespace engine::synthetic_automation
