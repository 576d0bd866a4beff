/*
 * Chooses and emits the events that end a run. A run that ended stopped gets the stop's status.
 * Any other run gets a completed or failed status, worded for either a play or a continuation,
 * followed by whatever extra stop and failure events its set calls for.
 */
#include "engine/automation_agent_engine/closing_events.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/playback_status.hpp"
#include "engine/automation_agent_engine/run_bookkeeping.hpp"

namespace engine::automation_agent_engine {

namespace {

// A failed outcome never counts as stopped. A successful one counts as stopped if it ended before
// the run began, or if the last closed run row was marked stopped.
bool ended_stopped(const core::Result<void>& outcome, RunEnd end) {
    if (!outcome) return false;
    return end == RunEnd::StoppedBeforeTheRun || last_closed_run_was_stopped();
}

nlohmann::json ended_status(const ClosingEvents& closing, const core::Result<void>& outcome, RunEnd end) {
    if (ended_stopped(outcome, end)) return stopped_playback_status();
    if (closing.set == ClosingSet::Continuation)
        return outcome ? playback_status(false, 100, "Continuation completed successfully")
                       : playback_status(false, 0, fmt::format("Continuation failed: {}", outcome.error()));
    return outcome ? play_status(false, 100, "Automation completed successfully", closing.agent_mode)
                   : play_status(false, 0, fmt::format("Automation failed: {}", outcome.error()), closing.agent_mode);
}

}  // namespace

void send_closing_events(const ClosingEvents& closing, const core::Result<void>& outcome, RunEnd end) {
    closing.events->emit("playback_status", ended_status(closing, outcome, end));
    // No loop ran to send the stop's own end, whoever stopped it: sent here as
    // the stop command sends it, so the window drops what it showed as planned.
    if (outcome && end == RunEnd::StoppedBeforeTheRun) closing.events->emit("automation_stopped", nullptr);
    if (outcome) return;
    // On error, only a play also sends "automation_stopped" with an empty object; both sets then
    // send "automation_failed".
    if (closing.set == ClosingSet::Play) closing.events->emit("automation_stopped", nlohmann::json::object());
    closing.events->emit("automation_failed", nullptr);
}

}  // namespace engine::automation_agent_engine
