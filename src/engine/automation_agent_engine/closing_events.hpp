#pragma once
// The events that end a run on screen. A start path that has shown its run
// playing hands them to the run's lease (RunLease::announce), which sends them
// once, when the run gives the slot back, whatever way the run ended.
//
//   lease.announce({.events = &app.events(), .set = ClosingSet::Continuation});
//   ...
//   std::move(lease).give_back(outcome);  // "playback_status" (ended), "automation_failed"

#include "core/events.hpp"
#include "core/result.hpp"

namespace engine::automation_agent_engine {

enum class ClosingSet {
    // A play, and every start path without texts of its own: the ended status
    // (with agentMode); after an error also "automation_stopped" {} and
    // "automation_failed".
    Play,
    // A continuation: the continuation's ended status; after an error also
    // "automation_failed".
    Continuation,
};

struct ClosingEvents {
    core::AppHandle* events = nullptr;  // outlives the run
    ClosingSet set = ClosingSet::Play;
    bool agent_mode = false;
};

// How a run that reported no error ended.
enum class RunEnd {
    // As its run row was closed: stopped or completed.
    AsClosed,
    // A stop ended it before it had a run row to close (and before any loop
    // that would have sent "automation_stopped").
    StoppedBeforeTheRun,
};

// Sends the set for `outcome`. A run that ended stopped shows the stop's status
// in place of the completed one and no failure; one stopped before the run
// also gets "automation_stopped" (null), which no loop sent for it.
void send_closing_events(const ClosingEvents& closing, const core::Result<void>& outcome, RunEnd end);

}  // namespace engine::automation_agent_engine
