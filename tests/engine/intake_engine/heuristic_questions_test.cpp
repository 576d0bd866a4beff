// Which intake questions an objective raises.

#include "engine/intake_engine/heuristic_questions.hpp"

#include <gtest/gtest.h>

namespace {

// Each constant is one expected question text. Every case compares the whole returned list, so
// these must match the function's output character for character and in the order it emits them.
const std::string kSaveFolder = "Where should the files be saved? (provide full folder path)";
const std::string kNaming = "What naming convention should be used for the files?";
const std::string kDateRange = "What date range or time period should be used?";
const std::string kCriteria = "What specific criteria should be used for filtering?";
const std::string kEmail = "What email address(es) should be used?";
const std::string kThresholds = "Are there any specific thresholds or limits to consider?";
const std::string kFallback = "Are there any special constraints or edge cases I should handle?";

TEST(HeuristicQuestions, KeywordRules) {
    struct Case {
        std::string objective;
        std::vector<std::string> questions;
    };
    // A few short commands raise nothing, but the same navigation objective made longer raises
    // kFallback. The empty, unmatched and plain "Prepare a report" objectives also get kFallback.
    // Upper-case words still match, and an objective with several triggers gets each question
    // once, in the order of the constants above.
    const Case cases[] = {
        {"Open Safari", {}},
        {"Launch Mail", {}},
        {"Close all windows", {}},
        {"Navigate to the pricing page", {}},
        {"Navigate to the pricing page and read what the plans cost per seat", {kFallback}},
        {"", {kFallback}},
        {"Click the blue button", {kFallback}},
        {"Update the profile", {kSaveFolder, kDateRange}},
        {"Export the weekly report", {kSaveFolder, kNaming, kDateRange}},
        {"Download invoices, find the overdue ones, update the sheet and email them",
         {kSaveFolder, kDateRange, kCriteria}},
        {"Prepare a report", {kFallback}},
        {"SEND THE SUMMARY", {kEmail}},
        {"Close the tab and send a summary", {kEmail}},
        {"Analyze the sales figures", {kThresholds}},
    };
    // The objective is streamed into the failure message so a mismatch names its case.
    for (const auto& c : cases)
        EXPECT_EQ(engine::intake_engine::heuristic_questions(c.objective), c.questions) << c.objective;
}

}  // namespace
