#pragma once
// Teaching a task by doing it: starting a recording (a new automation becomes
// the target of every recorded action), stopping it (the recording becomes a
// generalized script, a description and intake questions), switching the
// recorder on or off alone, and storing an event a screen-reader add-on sends.

#include <cstdint>
#include <optional>

#include "commands/invocation.hpp"
#include "core/guarded.hpp"
#include "core/result.hpp"

namespace commands::recording_commands {

// The automation the last start opened and no stop has taken yet; kept when the
// recorder alone is switched off. tests/support resets it.
core::Guarded<std::optional<std::int64_t>>& RECORDING_AUTOMATION_ID();

core::Result<nlohmann::ordered_json> start_recording_automation(const Invocation& call);
// Answers the automation's id, also when its analysis failed (the front end
// learns of that from "recording_status"). A recording without any action is
// such a failure: its automation keeps its row, with the placeholder script.
// Once processing has been announced,
// every outcome, a store failure included, ends with a closing
// "recording_status" {isProcessing false}. Without a recording opened in this
// process it takes the newest automation, but only one no script was made for
// yet; otherwise it fails and writes nothing.
core::Result<nlohmann::ordered_json> stop_recording_automation(const Invocation& call);
core::Result<nlohmann::ordered_json> record_single_activity(const Invocation& call);
core::Result<nlohmann::ordered_json> stop_recording(const Invocation& call);
core::Result<nlohmann::ordered_json> murvik_add_event(const Invocation& call);
core::Result<nlohmann::ordered_json> sync_murvik_configuration(const Invocation& call);
core::Result<nlohmann::ordered_json> start_keyboard_monitoring(const Invocation& call);

}  // namespace commands::recording_commands
