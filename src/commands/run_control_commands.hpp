#pragma once
// Commands that start, steer and stop a run: playing a saved automation, the
// stop, and the user's answers to a run in progress (takeover done, a
// clarification, a message for the next decision).

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::run_control_commands {

// Takes the run slot, announces the accepted run and starts it on the call's
// runtime; the outcome reaches the front end only through events. While a run
// holds the slot it answers the slot's text and emits nothing.
core::Result<nlohmann::ordered_json> play_automation(const Invocation& call);
// Stops the run holding the slot (if any), closes its run row as stopped and
// switches the recorder off.
core::Result<nlohmann::ordered_json> stop_automation(const Invocation& call);
core::Result<nlohmann::ordered_json> complete_takeover(const Invocation& call);
core::Result<nlohmann::ordered_json> submit_clarification(const Invocation& call);
core::Result<nlohmann::ordered_json> send_user_message(const Invocation& call);

}  // namespace commands::run_control_commands
