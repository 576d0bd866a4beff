#pragma once
// The texts sent to the model: the digest of a recording's activity samples and
// the request to describe a generalized script.

#include <string>
#include <vector>

#include "entity/activity_item.hpp"
#include "entity/automation.hpp"

namespace engine::automation_summary_engine {

// The automation's name and objective, guidance chosen by the objective's words,
// then each sample's time, application, window and action lines; the screen
// text of every fifth sample and of each application change, cut to 500 bytes.
std::string prepare_activity_logs_for_llm(const std::vector<entity::activity_item::ActivityItem>& samples,
                                          const entity::automation::Automation& automation);

// The hint lines for an objective ("**Email Automation Detected**: ..."), each
// followed by a line feed.
std::string generalization_hints(std::string_view objective);

// The user message asking for a numbered description of the automation's script.
std::string description_request(const entity::automation::Automation& automation);

}  // namespace engine::automation_summary_engine
