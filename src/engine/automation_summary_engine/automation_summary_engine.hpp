#pragma once
// Turning a recorded automation into its generalized script (a model reads the
// digest of the activity samples) and describing that script for the user. The
// model service is the one the settings choose.
//
//   auto analysed = TRY(process_automation_with_llm(app, id));   // stores the script
//   auto text = TRY(generate_automation_summary_with_llm(app, id));

#include <cstdint>
#include <string>

#include "configuration/state.hpp"
#include "core/result.hpp"
#include "engine/automation_summary_engine/reply.hpp"
#include "entity/automation.hpp"

namespace engine::automation_summary_engine {

// Stores and returns the script with the model's questions. Nothing is written
// when the automation has no samples or the model fails.
core::Result<GeneralizedScript> process_automation_with_llm(const configuration::state::ServiceAccess& app,
                                                           std::int64_t automation_id);

// The model step alone: the digest to a script and its questions.
core::Result<GeneralizedScript> filter_events_with_llm(const configuration::state::ServiceAccess& app,
                                                      const std::string& digest);

// The description of the automation's script (nothing is stored).
core::Result<std::string> generate_nl_description_from_script(const configuration::state::ServiceAccess& app,
                                                              const entity::automation::Automation& automation);

// The description, making and storing the script first when there is none.
core::Result<std::string> generate_automation_summary_with_llm(const configuration::state::ServiceAccess& app,
                                                               std::int64_t automation_id);

// Makes a script for every automation that has none; returns how many succeeded.
core::Result<std::int64_t> update_all_automations_with_summaries(const configuration::state::ServiceAccess& app);

// An empty script or "[]" is no script.
bool has_generalized_script(const entity::automation::Automation& automation);

}  // namespace engine::automation_summary_engine
