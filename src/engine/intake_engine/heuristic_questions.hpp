#pragma once
// Clarifying questions for an automation's objective, chosen by keyword rules
// without asking a model: at most three of seven fixed questions.

#include <string>
#include <string_view>
#include <vector>

namespace engine::intake_engine {

// Plain substring tests on the lower-cased objective ("profile" holds "file").
std::vector<std::string> heuristic_questions(std::string_view objective);

}  // namespace engine::intake_engine
