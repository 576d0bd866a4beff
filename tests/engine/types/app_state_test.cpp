/*
 * Tests how `AppState::add_action` folds old history. Up to 100 entries are kept whole. The 101st
 * add removes the oldest 51 into `history_summary` as per-type counts, in first-appearance order,
 * and leaves 50 entries. A later fold appends to the summary after " | ". The summary is cut near
 * 500 bytes at a UTF-8 character boundary and marked with "...".
 */
#include "engine/types/app_state.hpp"

#include <gtest/gtest.h>

namespace {

using engine::types::AppState;
using engine::types::EnhancedAction;

// Builds entries that differ only in their action type.
EnhancedAction entry(std::string type) { return {"CLICK:1", std::move(type), "ok", "screen", "t"}; }

// Adds `count` entries whose types cycle through `types`.
void add_cycling(AppState& state, std::size_t count, const std::vector<std::string>& types) {
    // `types` must not be empty, since the index is taken modulo its size.
    for (std::size_t i = 0; i < count; ++i) state.add_action(entry(types[i % types.size()]));
}

TEST(AddAction, HistoryUpToTheLimitIsKeptWhole) {
    AppState state;
    add_cycling(state, 100, {"ClickElement"});
    EXPECT_EQ(state.action_history.size(), 100u);
    EXPECT_FALSE(state.history_summary.has_value());
}

TEST(AddAction, HundredAndFirstFoldsFiftyOneInFirstAppearanceOrder) {
    AppState state;
    // Types appear first as TypeText, then ClickElement, then PressKey.
    add_cycling(state, 101, {"TypeText", "ClickElement", "PressKey"});
    ASSERT_EQ(state.action_history.size(), 50u);
    // The newest entry (index 100: 100 % 3 == 1) is the last one kept.
    EXPECT_EQ(state.action_history.back().action_type, "ClickElement");
    // 51 removed: indexes 0..50 -> 17 of each type.
    EXPECT_EQ(state.history_summary, "Earlier: TypeText x17, ClickElement x17, PressKey x17");
}

TEST(AddAction, SecondFoldIsAppendedAfterABar) {
    AppState state;
    // After 101 adds, 50 clicks remain. The 51st TypeText brings the history back to 101 and
    // triggers the second fold.
    add_cycling(state, 101, {"ClickElement"});
    add_cycling(state, 51, {"TypeText"});
    EXPECT_EQ(state.action_history.size(), 50u);
    // Second fold removes the 50 remaining clicks and the first new TypeText.
    EXPECT_EQ(state.history_summary, "Earlier: ClickElement x51 | Earlier: ClickElement x50, TypeText x1");
}

TEST(AddAction, SummaryIsCutAtACharacterBoundaryBelow500Bytes) {
    // The 4-byte character sits at bytes 498..501, 499..502 and 500..503 of the summary.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // In every offset here, the 4-byte character ends past byte 500. So only the else branch runs,
    // and it checks that the body stops right where the character starts. For example, offset 498
    // gives a 498-byte body plus "..." for 501 bytes.
    for (std::size_t offset : {498u, 499u, 500u}) {
        AppState state;
        const std::string prefix = "Earlier: ";
        // Sizing the type this way puts the character at byte `offset` of the summary, just after
        // the "Earlier: " prefix.
        std::string type(offset - prefix.size(), 'a');
        type += emoji + "tail";
        add_cycling(state, 101, {type});
        ASSERT_TRUE(state.history_summary.has_value());
        const std::string& summary = *state.history_summary;
        EXPECT_LE(summary.size(), 503u) << offset;
        EXPECT_TRUE(summary.ends_with("...")) << offset;
        const std::string body = summary.substr(0, summary.size() - 3);
        if (offset + 4 <= 500) {
            EXPECT_TRUE(body.ends_with(emoji)) << offset;
        }
        else EXPECT_EQ(body.size(), offset) << "a straddling character is dropped whole";
    }
}

TEST(AddAction, FullSummaryKeepsItsOldestPart) {
    AppState state;
    // A 490-byte summary leaves room for only the 10 bytes " | Earlier" before the 500-byte cut.
    // With "..." that makes 490 + 10 + 3 = 503, and the old text is kept whole.
    state.history_summary = std::string(490, 'x');
    add_cycling(state, 101, {"ClickElement"});
    ASSERT_TRUE(state.history_summary.has_value());
    EXPECT_EQ(state.history_summary->substr(0, 490), std::string(490, 'x'));
    EXPECT_EQ(state.history_summary->size(), 503u);
    EXPECT_EQ(state.history_summary->substr(490), " | Earlier...");
}

}  // namespace
