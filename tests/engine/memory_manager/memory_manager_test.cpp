// The run memory: folding past 85 % of the limit, previews, reading, wiping.
#include "engine/memory_manager/memory_manager.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "core/log.hpp"
#include "support/log_capture.hpp"

namespace mm = engine::memory_manager;

// Callers with external linkage and frames of their own (no inlining, no tail
// call), so that a backtrace can name them.
namespace memory_manager_test {
// noinline and no sibling-call optimisation keep a real frame for this function, so the wipe log's
// backtrace can show its demangled name.
[[gnu::noinline, gnu::optimize("no-optimize-sibling-calls")]] void start_agent_mode() {
    mm::init_memory(true);
}
[[gnu::noinline, gnu::optimize("no-optimize-sibling-calls")]] void wipe_at_the_end() { mm::clear_memory(); }
}  // namespace memory_manager_test

namespace {

// Reads the store under its own mutex, because the memory functions share that lock.
std::optional<std::string> stored_summary() {
    std::lock_guard lock(mm::MEMORY_STORE().mutex);
    return mm::MEMORY_STORE().value.summary;
}

std::vector<std::string> entry_texts() {
    std::lock_guard lock(mm::MEMORY_STORE().mutex);
    std::vector<std::string> texts;
    for (const auto& entry : mm::MEMORY_STORE().value.entries) texts.push_back(entry.text);
    return texts;
}

void save_all(const std::vector<std::string>& texts) {
    for (const auto& text : texts) ASSERT_TRUE(mm::save_to_memory(text));
}

class RunMemory : public ::testing::Test {
protected:
    // Resetting to the standard limit before and after each test keeps entries and summaries from
    // carrying between tests.
    void SetUp() override { mm::init_memory(false); }
    void TearDown() override { mm::init_memory(false); }
    test_support::LogCapture log{core::logger_for("Vestrel::engine::memory_manager")};
};

// Folding needs both six or more entries and a size over 85% of the limit: 17,000 bytes in
// standard mode and 85,000 in agent mode. For example, 5 × 1,000 + 12,000 = 17,000 stays, while
// one byte more folds down to five entries. Five 5,000-byte entries total 25,000 but stay, because
// there are only five.
TEST_F(RunMemory, FoldsPastEightyFivePercentOnceItHoldsSixEntries) {
    const std::string k1(1'000, 'k');
    const std::string k30(30'000, 'm');
    struct Case {
        const char* name;
        bool agent_mode;
        std::vector<std::string> saves;
        std::size_t entries;
        bool folded;
    };
    const Case cases[] = {
        {"five large entries stay", false, std::vector<std::string>(5, std::string(5'000, 'a')), 5, false},
        {"17,000 bytes in six entries stay", false, {k1, k1, k1, k1, k1, std::string(12'000, 'b')}, 6, false},
        {"17,001 bytes fold", false, {k1, k1, k1, k1, k1, std::string(12'001, 'b')}, 5, true},
        // One entry keeps at most 35,000 bytes: the agent-mode limit takes several.
        {"85,000 bytes stay in agent mode", true, {k1, k1, k1, k1, k1, k30, k30, std::string(20'000, 'b')}, 8, false},
        {"85,001 bytes fold in agent mode", true, {k1, k1, k1, k1, k1, k30, k30, std::string(20'001, 'b')}, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mm::init_memory(c.agent_mode);
        save_all(c.saves);
        EXPECT_EQ(mm::get_entry_count(), c.entries);
        EXPECT_EQ(stored_summary().has_value(), c.folded);
        // The reported size is the summary's bytes plus every entry's bytes.
        std::size_t size = stored_summary().value_or("").size();
        for (const auto& text : entry_texts()) size += text.size();
        EXPECT_EQ(mm::get_memory_size(), size);
    }
}

// Six 5,000-byte entries make 30,000 bytes, so the oldest, "a", is folded. Its 200-byte preview
// plus "..." becomes the summary and five entries remain.
TEST_F(RunMemory, TheSixthLargeSaveFoldsTheOldest) {
    std::vector<std::string> saves;
    for (char c : std::string("abcdef")) saves.push_back(std::string(5'000, c));
    save_all(saves);
    EXPECT_EQ(entry_texts(), std::vector<std::string>(saves.begin() + 1, saves.end()));
    EXPECT_EQ(stored_summary(),
              "Previously collected 1 data items:\n  1. " + std::string(200, 'a') + "...\n");
    EXPECT_TRUE(log.contains("info Memory compressed: 5 entries remaining, "));
}

// Every prompt reads the memory back: an entry past the cut keeps its first
// kEntryBytes with its length, and counts as what it keeps.
TEST_F(RunMemory, AnEntryIsKeptToItsFirst35000BytesWithItsLength) {
    // The stored text is the first kEntryBytes bytes, then "... [<original length> bytes in all]",
    // and the size counts this shortened text, not the 35,001 saved bytes.
    const std::string within(mm::kEntryBytes, 'w');
    const std::string past(mm::kEntryBytes + 1, 'p');
    save_all({within, past});
    const std::string kept = std::string(mm::kEntryBytes, 'p') + "... [35001 bytes in all]";
    EXPECT_EQ(entry_texts(), (std::vector<std::string>{within, kept}));
    EXPECT_EQ(mm::get_memory_size(), within.size() + kept.size());
}

// The entry plus five 4,000-byte fillers exceed 17,000 bytes in six entries, so the entry alone is
// folded. "é" is two bytes: 198 + 2 = 200 fits whole, but 199 + 2 = 201 would split it, so the
// preview stops at 199 bytes and adds "...".
TEST_F(RunMemory, PreviewsKeep200BytesOfWholeCharacters) {
    const std::string filler(4'000, 'z');
    const std::pair<std::string, std::string> cases[] = {
        {std::string(200, 'p'), std::string(200, 'p')},
        {std::string(201, 'p'), std::string(200, 'p') + "..."},
        {std::string(198, 'p') + "é", std::string(198, 'p') + "é"},
        {std::string(199, 'p') + "é", std::string(199, 'p') + "..."},
    };
    for (const auto& [entry, preview] : cases) {
        SCOPED_TRACE(entry.size());
        mm::init_memory(false);
        save_all({entry, filler, filler, filler, filler, filler});
        EXPECT_EQ(stored_summary(), "Previously collected 1 data items:\n  1. " + preview + "\n");
    }
}

// Sixteen short items plus 17,000 bytes give 17 entries over the limit. Folding down to five moves
// 12 into the summary, which lists the first ten and counts the other two.
TEST_F(RunMemory, TwelveFoldedEntriesListTenAndCountTheRest) {
    std::vector<std::string> saves;
    for (int i = 1; i <= 16; ++i) saves.push_back("item " + std::to_string(i));
    saves.push_back(std::string(17'000, 'x'));
    save_all(saves);
    std::string expected = "Previously collected 12 data items:\n";
    for (int i = 1; i <= 10; ++i) expected += "  " + std::to_string(i) + ". item " + std::to_string(i) + "\n";
    expected += "  ... and 2 more items\n";
    EXPECT_EQ(stored_summary(), expected);
    EXPECT_EQ(mm::get_entry_count(), 5u);
}

// The first save folds only big (six entries). The second brings nine entries, and folding back to
// five moves "one" to "four" as a second summary block. Blocks are joined by a blank line, and
// reading puts them under one heading before the "- " entries.
TEST_F(RunMemory, ReadingShowsEverySummaryBlockThenTheEntries) {
    EXPECT_EQ(mm::get_memory_contents(), "<empty>");
    const std::string big(17'000, 'x');
    save_all({big, "one", "two", "three", "four", "five"});  // folds big
    save_all({"six", "seven", "eight", big});                // folds "one" … "four"
    const std::string first = "Previously collected 1 data items:\n  1. " + std::string(200, 'x') + "...\n";
    const std::string second =
        "Previously collected 4 data items:\n  1. one\n  2. two\n  3. three\n  4. four\n";
    EXPECT_EQ(stored_summary(), first + "\n" + second);
    EXPECT_EQ(mm::get_memory_contents(), "## Earlier Context (summarized)\n" + first + "\n" + second +
                                             "\n\n- five\n- six\n- seven\n- eight\n- " + big + "\n");
    // A verification result is expected to leave the entry count and the summary unchanged.
    ASSERT_TRUE(mm::add_verification_result("Verified: the form was sent"));
    EXPECT_EQ(mm::get_entry_count(), 5u);
    EXPECT_EQ(stored_summary(), first + "\n" + second);
    mm::clear_memory();
    EXPECT_EQ(mm::get_memory_contents(), "<empty>");
    EXPECT_EQ(mm::get_memory_size(), 0u);
}

// A wipe of an empty memory logs only an info line. A wipe that destroys data logs a warning with
// its entry and character counts, plus a backtrace naming the caller. clear_memory keeps the
// limit, while init_memory sets a new one.
TEST_F(RunMemory, WipingAFilledMemoryLogsWhoDidIt) {
    struct Case {
        const char* name;
        std::vector<std::string> saves;
        void (*wipe)();
        std::string line;
        std::string caller;
        std::size_t limit;
    };
    const Case cases[] = {
        {"init on an empty memory",
         {},
         memory_manager_test::start_agent_mode,
         "info Memory initialized: agent_mode=true, limit=100000",
         "",
         mm::kAgentModeLimit},
        {"init on a filled memory",
         {"12345", "67890"},
         memory_manager_test::start_agent_mode,
         "warning 🔬 MEM_DIAG WIPE (init_memory): destroyed 2 entries / 10 chars; new agent_mode=true limit=100000\n"
         "backtrace:\n",
         "memory_manager_test::start_agent_mode()",
         mm::kAgentModeLimit},
        {"clear keeps the limit",
         {"12345"},
         memory_manager_test::wipe_at_the_end,
         "warning 🔬 MEM_DIAG WIPE (clear_memory): destroyed 1 entries / 5 chars\nbacktrace:\n",
         "memory_manager_test::wipe_at_the_end()",
         mm::kStandardLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mm::init_memory(false);
        save_all(c.saves);
        // A fresh capture made after the saves, so lines.front() is the wipe's own line.
        test_support::LogCapture wipes(core::logger_for("Vestrel::engine::memory_manager"));
        c.wipe();
        const auto lines = wipes.lines();
        ASSERT_FALSE(lines.empty());
        const std::string& first = lines.front();
        EXPECT_TRUE(first.starts_with(c.line)) << first;
        EXPECT_NE(first.find(c.caller), std::string::npos) << "the backtrace names the caller";
        EXPECT_EQ(mm::get_memory_contents(), "<empty>");
        // The limit is read under the store mutex like every other direct read of the store.
        std::lock_guard lock(mm::MEMORY_STORE().mutex);
        EXPECT_EQ(mm::MEMORY_STORE().value.limit, c.limit);
    }
}

}  // namespace
