#pragma once
// Hands one browser task of a local run to the cloud service and follows it to
// its end: creates and starts a cloud automation for the brief, mirrors the
// cloud run in the local store, relays its steps and takeover requests to the
// front end as events, and answers how it ended. Polling ends with the cloud
// run, after 30 minutes, or when the local run is stopped (its stop token or
// the engine's stop flag); the waits between polls use the run's clock.
//
//   auto result = TRY(cloud_executor::run_delegated(run, {.task_brief = brief, .parent_automation_id = id}));
//   outcome = result.format_for_planner();

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "engine/cloud_executor/delegation_result.hpp"
#include "engine/run_context.hpp"

namespace engine::cloud_executor {

struct Delegation {
    std::optional<std::int64_t> parent_local_run_id;
    std::string task_brief;
    std::int64_t parent_automation_id = 0;
    bool save_profile = false;
};

// Fails, without events, when the token, the creation, the start or the local
// record fails; a cloud run already started when the record fails is stopped.
core::Result<DelegationResult> run_delegated(const RunContext& run, const Delegation& delegation);

}  // namespace engine::cloud_executor
