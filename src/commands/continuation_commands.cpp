/*
 * Commands that extend a finished run with a new prompt. continue_automation_task checks that the
 * run belongs to the automation and takes the process-wide run slot. It then plans with a model
 * under the lease's stop token, reopens the run record, posts the run onto the runtime's io
 * context and answers null at once. The lease goes back with the outcome when the posted task
 * ends, or right away on a stop or failure. save_continuation_quick_reply stores a prompt and a
 * reply as two steps at the run's current count.
 */
#include "commands/continuation_commands.hpp"

#include <fmt/format.h>

#include <algorithm>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>

#include "commands/run_context.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text_cut.hpp"
#include "engine/automation_agent_engine/continuation_run.hpp"
#include "engine/automation_agent_engine/playback_status.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"
#include "engine/llm_providers/provider_selection.hpp"
#include "engine/script_generator/continuation_plan.hpp"
#include "repository/run_records.hpp"
#include "settings/access.hpp"

namespace commands::continuation_commands {
namespace {

namespace engine_run = engine::automation_agent_engine;
namespace selection = engine::llm_providers::provider_selection;
using nlohmann::ordered_json;
using engine_run::playback_status;

// Longer completion messages are cut to this many bytes, with "..." added, in the synthesized
// objective.
constexpr std::size_t kSummaryBytes = 300;
constexpr std::size_t kLoggedObjectiveBytes = 100;

const auto& logger() {
    static auto log = core::logger_for("Vestrel");
    return log;
}

// For example, a 400-byte message gives its head of up to 300 bytes followed by "...". An empty
// message is taken as a stopped task.
std::string summary_of(const std::string& completion_message) {
    if (completion_message.empty()) return "(task was stopped)";
    if (completion_message.size() <= kSummaryBytes) return completion_message;
    return fmt::format("{}...", core::text_cut::head_bytes(completion_message, kSummaryBytes));
}

// A sign-in that is missing or expired is reported as it is; a missing key
// leaves the planner without a model.
std::string access_error(const AppContext& app, const std::string& error) {
    // The provider is chosen from the api_choice setting, not from the access attempt that failed.
    const auto provider = selection::provider_for_choice(settings::access::read_setting_value(app, "api_choice"));
    if (provider == selection::Provider::Proxy || provider == selection::Provider::OpenAICodex) return error;
    return fmt::format("Failed to generate continuation plan: {}", error);
}

// Plans the continuation; nothing is changed yet.
core::Result<engine_run::ContinuationRequest> plan_continuation(const Invocation& call, std::stop_token stop) {
    const auto automation_id = call.arg<std::int64_t>("automationId");
    const auto run_id = call.arg<std::int64_t>("executionRunId");
    const auto prompt = call.arg<std::string>("continuationPrompt");
    // Access is resolved before the step history and previous message are read, so a missing
    // sign-in or key fails first.
    const auto access = selection::resolve_model_access(call.app());
    if (!access) return core::fail(access_error(call.app(), access.error()));
    const auto recent_steps = call.arg<std::vector<std::string>>("recentSteps");
    const auto previous_message = call.arg<std::string>("previousCompletionMessage");
    const auto previous_objective = call.arg<std::string>("previousObjective");
    auto plan = engine::script_generator::generate_continuation_plan(
        *access, {previous_objective, previous_message, recent_steps, prompt}, std::move(stop));
    if (!plan) return core::fail(fmt::format("Failed to generate continuation plan: {}", plan.error()));
    logger()->info("Generated continuation plan '{}' with {} steps", core::text_cut::echo(plan->name),
                   plan->text.empty() ? 0 : std::ranges::count(plan->text, '\n') + 1);

    // For example, the previous message "Booked it" and the prompt "now cancel" give "Previously:
    // Booked it New goal: now cancel".
    std::string objective = fmt::format("Previously: {} New goal: {}", summary_of(previous_message), prompt);
    logger()->info("Synthesized objective: {}", core::text_cut::echo(objective, kLoggedObjectiveBytes));
    return engine_run::ContinuationRequest{.automation_id = automation_id,
                                           .execution_run_id = run_id,
                                           .script = std::move(plan->text),
                                           .name = std::move(plan->name),
                                           .objective = std::move(objective),
                                           .follow_up = prompt};
}

// The planned run back to "running", with the request stored as its next step.
core::Result<engine_run::ContinuationRequest> reopened(const Invocation& call, engine_run::ContinuationRequest request) {
    // Called only once a plan exists, so a failed plan leaves the run record as it was.
    TRY_VOID(repository::run_records::reopen_with_prompt(call.app(), request.execution_run_id, request.follow_up));
    return request;
}

// The continuation run's task: the run, then the slot back with the closing
// events the command announced.
void continue_run(const AppContext& app, core::Runtime& runtime, engine_run::RunLease lease,
                  const engine_run::ContinuationRequest& request) {
    // The stop token comes from the lease, so stopping the slot's run reaches this continuation.
    auto outcome = engine_run::execute_automation_continuation(lease, run_context(app, lease.stop_token()), runtime,
                                                               request);
    // A successful outcome is logged as a stop when last_closed_run_was_stopped says so.
    if (outcome && engine_run::last_closed_run_was_stopped())
        logger()->info("Automation continuation stopped");
    else if (outcome)
        logger()->info("Automation continuation completed successfully");
    else
        logger()->error("Automation continuation failed: {}", outcome.error());
    std::move(lease).give_back(std::move(outcome));
}

}  // namespace

core::Result<ordered_json> continue_automation_task(const Invocation& call) {
    logger()->info("Continuing automation {} (run {}) with prompt: {}",
                   call.arg<std::int64_t>("automationId"), call.arg<std::int64_t>("executionRunId"),
                   core::text_cut::echo(call.arg<std::string>("continuationPrompt")));
    // Before any model call or change: only a run of this automation continues.
    TRY_VOID(repository::run_records::check_run_of_automation(call.app(), call.arg<std::int64_t>("executionRunId"),
                                                              call.arg<std::int64_t>("automationId")));
    // Taken before anything is changed: the continuation is this process's one run.
    auto lease = TRY(engine_run::RUN_SLOT().take());
    // Sent before planning, so the window shows progress during the model call.
    call.app().events().emit("playback_status", playback_status(true, 0, "Planning continuation..."));
    // Announcing the continuation closing set makes every later give_back send the matching
    // closing events to the window.
    lease.announce({.events = &call.app().events(), .set = engine_run::ClosingSet::Continuation});
    auto request = plan_continuation(call, lease.stop_token());
    // A stop during the planning (which it cuts short) is the user's stop, not
    // a failed plan. The run is not reopened: it keeps its status and message.
    if (engine_run::stop_requested(lease.stop_token())) {
        logger()->info("Automation continuation stopped while it was planned");
        std::move(lease).give_back_stopped();
        return nullptr;
    }
    // Only a planned request is reopened. A reopen error replaces the request with its failure and
    // takes the same path below.
    if (request) request = reopened(call, std::move(*request));
    if (!request) {
        // The window saw the planning start: the lease ends it there too.
        std::move(lease).give_back(core::fail(request.error()));
        return core::fail(request.error());
    }
    call.app().events().emit("playback_status",
                             playback_status(true, 5, fmt::format("Executing: {}", request->name)));
    // The app and the runtime are captured by reference, so both must outlive the task. The lease
    // moves into the task, so the slot stays taken until continue_run gives it back.
    boost::asio::post(call.runtime().io(), [&app = call.app(), &runtime = call.runtime(), lease = std::move(lease),
                                            request = std::move(*request)]() mutable {
        continue_run(app, runtime, std::move(lease), request);
    });
    // Null answers the command as soon as the run is queued; the run's outcome reaches the page
    // through the closing events.
    return nullptr;
}

core::Result<ordered_json> save_continuation_quick_reply(const Invocation& call) {
    const auto run_id = call.arg<std::int64_t>("executionRunId");
    // Both new steps are recorded with this one count, which is read before either of them is
    // written.
    auto count = repository::run_records::count_run_steps(call.app(), run_id);
    if (!count) return core::fail(fmt::format("Failed to get step count: {}", count.error()));
    // The user prompt is written first; if that write fails, no reply step is stored.
    if (auto asked = repository::run_records::record_user_prompt_step(call.app(), run_id, *count,
                                                                      call.arg<std::string>("userPrompt"));
        !asked)
        return core::fail(fmt::format("Failed to store user_prompt step: {}", asked.error()));
    // A failure here leaves the prompt step already stored.
    if (auto answered = repository::run_records::record_quick_reply_step(call.app(), run_id, *count,
                                                                         call.arg<std::string>("assistantReply"));
        !answered)
        return core::fail(fmt::format("Failed to store quick_reply step: {}", answered.error()));
    return nullptr;
}

}  // namespace commands::continuation_commands
