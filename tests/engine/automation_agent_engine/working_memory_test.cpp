// The working-memory text: saves in front, notes before the manifest, trimming.
#include "engine/automation_agent_engine/working_memory.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <mutex>
#include <span>

#include "configuration/database.hpp"
#include "core/log.hpp"
#include "core/typed_secrets.hpp"
#include "support/log_capture.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "repository/automation_execution_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/run_memory_repository.hpp"
#include "support/run_state_reset.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace engine::automation_agent_engine;

// A std::string copy of the marker, so it can be joined with + in expected texts.
const std::string kMarker(kManifestMarker);

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// The format expected for a manifest line: two spaces, a dash, then the preview in quotes.
std::string line(const std::string& preview) { return "  - \"" + preview + "\""; }

class WorkingMemory : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::reset_run_state();
        engine::memory_manager::init_memory(false);
    }
    void TearDown() override { test_support::reset_run_state(); }

    static void set_memory(std::string text) {
        std::lock_guard lock(MEMORY_STORE().mutex);
        MEMORY_STORE().value = std::move(text);
    }
    static std::string memory() {
        std::lock_guard lock(MEMORY_STORE().mutex);
        return MEMORY_STORE().value;
    }

    configuration::state::AppState state;  // no database: saves without a run id never reach it
};

TEST_F(WorkingMemory, SavesGoInFrontAndLongTextsAreTrimmed) {
    const std::string x50k(50'000, 'x'), y50k(50'000, 'y');
    std::vector<std::string> notes;
    for (int i = 1; i <= 120; ++i) notes.push_back("note " + std::to_string(i));
    std::string hundred_newest;
    for (int i = 120; i > 20; --i) hundred_newest += line("note " + std::to_string(i)) + "\n";
    // Byte 35,000 is the second byte of "é".
    const std::string spanning = std::string(34'999, 'x') + "é" + std::string(25'000 - 1, 'x');
    // Byte 50,000 of the saved text is the second byte of an "é" in the manifest.
    const std::string manifest_heavy = "old" + kMarker + std::string(49'899, 'x') + repeated("é", 10);

    struct Case {
        const char* name;
        std::string initial;
        std::vector<std::string> saves;
        std::string expected;
    };
    // Each case starts from `initial`, applies the saves in order and compares the whole memory.
    // Texts up to 50,000 bytes stay whole. Beyond that, the front is kept up to 35,000 bytes
    // (backing off to a character start) and the rest is archived behind the marker as
    // 80-character previews.
    const Case cases[] = {
        {"newest first", "", {"A", "B"}, "B\n---\nA"},
        {"50,000 bytes stay", "", {x50k}, x50k},
        {"50,001 bytes are cut at 35,000",
         "",
         {x50k + "x"},
         std::string(35'000, 'x') + kMarker + line(repeated("x", 80) + "…")},
        {"a cut never splits a character",
         "",
         {spanning},
         std::string(34'999, 'x') + kMarker + line("é" + repeated("x", 79) + "…")},
        {"whole entries are archived, 100 lines kept", "",
         [&] {
             // 120 short notes followed by a 50,000-byte entry. Every older note is archived, the
             // manifest lists the newest 100 (120 down to 21), and one line counts the 20 oldest.
             auto saves = notes;
             saves.push_back(y50k);
             return saves;
         }(),
         y50k + kMarker + hundred_newest + "  - … 20 more older entries (see long-term log)"},
        {"a blank archived part changes nothing",
         std::string(10'001, ' '),
         {std::string(40'000, 'y')},
         std::string(40'000, 'y') + "\n---\n" + std::string(10'001, ' ')},
        {"a dominating manifest is cut at 50,000 bytes, back to a character start",
         manifest_heavy,
         {"new"},
         "new\n---\nold" + kMarker + std::string(49'899, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_memory(c.initial);
        for (const auto& entry : c.saves) save_memory_entry(state, entry);
        const auto text = memory();
        // Sizes are compared first, and the equality is checked as a bool so that a failure prints
        // only the first and last 200 bytes, not 50 kB strings. The std::max guard keeps the tail
        // offset from wrapping for short texts.
        EXPECT_EQ(text.size(), c.expected.size());
        EXPECT_TRUE(text == c.expected)
            << text.substr(0, 200) << " … " << text.substr(std::max<std::size_t>(text.size(), 200) - 200);
    }
}

// A typed secret where the trim cuts the memory: no piece of it stays on
// either side of the cut, in the kept part or in the manifest's preview.
TEST_F(WorkingMemory, ATrimMasksTypedSecretsBeforeItCuts) {
    // A 50-byte secret placed at byte 34,990 straddles the 35,000-byte cut of a 60,040-byte save.
    // The secret must be masked before the split, so neither its prefix nor its run of k's
    // survives.
    const std::string secret = "Memory-secret-" + std::string(36, 'k');
    core::typed_secrets::remember(std::span(&secret, 1));
    save_memory_entry(state, std::string(34'990, 'x') + secret + std::string(25'000, 'x'));
    const auto text = memory();
    EXPECT_LE(text.size(), 50'000u);
    EXPECT_EQ(text.find("Memory-se"), std::string::npos);
    EXPECT_EQ(text.find("kkkkkkkk"), std::string::npos);
}

TEST_F(WorkingMemory, NotesGoBeforeTheManifestAndSurviveItsCut) {
    // The manifest alone is over 60,000 bytes, so the text must be cut from its end.
    const std::string huge_manifest = line(repeated("m", 80) + "…") + "\n" + std::string(60'000, 'm');
    struct Case {
        const char* name;
        std::string initial;
        std::string expected;
    };
    // A note goes after the existing entries but before the marker. Even when the result is cut to
    // its first 50,000 bytes, the note stays, because the cut falls inside the manifest.
    const Case cases[] = {
        {"empty memory", "", "Process 42 output: done"},
        {"after the entries", "B\n---\nA", "B\n---\nA\n---\nProcess 42 output: done"},
        {"after a trim, before the marker", "kept" + kMarker + line("old"),
         "kept\n---\nProcess 42 output: done" + kMarker + line("old")},
        {"the manifest's hard cut spares the note", "kept" + kMarker + huge_manifest,
         ("kept\n---\nProcess 42 output: done" + kMarker + huge_manifest).substr(0, 50'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_memory(c.initial);
        add_memory_note("Process 42 output: done");
        EXPECT_TRUE(memory() == c.expected) << memory().substr(0, 300);
    }
    // The memory manager's entry count stays 0, which shows notes go only into working memory.
    EXPECT_EQ(engine::memory_manager::get_entry_count(), 0u) << "notes are not mirrored";
}

TEST_F(WorkingMemory, ManifestLinesCollapseWhiteSpaceAndKeep80Characters) {
    // Runs of white space, including newlines, tabs and U+2003, collapse to one space and are
    // trimmed. The 80-character limit counts characters: 80 "ä" (160 bytes) stay whole and an 81st
    // adds "…". An empty entry still yields empty quotes.
    const std::pair<std::string, std::string> cases[] = {
        {"  alpha\n\n beta  ", line("alpha beta")},
        {"a\u2003b\tc", line("a b c")},
        {repeated("ä", 80), line(repeated("ä", 80))},
        {repeated("ä", 81), line(repeated("ä", 80) + "…")},
        {"", line("")},
    };
    for (const auto& [entry, expected] : cases) EXPECT_EQ(build_manifest_line(entry), expected) << entry;
}

TEST_F(WorkingMemory, TheLongTermLogGetsARowOnlyDuringARun) {
    test_support::TempDir dir;
    // Uses a real database in a temporary directory, so the long-term log rows can be read back.
    state.set_connection(configuration::database::initialize_database(dir / "data").value());
    const auto run_id =
        state
            .db([](SQLite::Database& db) -> core::Result<std::int64_t> {
                auto automation =
                    TRY(repository::automation_repository::save_automation(db, "a", "o", "r", "{}"));
                return repository::automation_execution_repository::create_execution_run(db, automation,
                                                                                         std::nullopt);
            })
            .value();
    // Reads back a run's long-term log rows joined oldest first.
    auto logged = [&](std::int64_t id) {
        return state
            .db([&](SQLite::Database& db) {
                return repository::run_memory_repository::get_concatenated_oldest_first(db, id);
            })
            .value();
    };
    struct Case {
        const char* name;
        std::optional<std::int64_t> run;
        std::string row;
        bool persist_fails;
    };
    const Case cases[] = {
        {"during a run", run_id, "price: 42", false},
        {"between runs", std::nullopt, "", false},
        {"a run id without its run row", run_id + 1, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty working memory and an empty memory manager, so the checks
        // below see only this case's one save.
        test_support::reset_run_state();
        engine::memory_manager::init_memory(false);
        {
            std::lock_guard lock(CURRENT_EXECUTION_RUN_ID().mutex);
            CURRENT_EXECUTION_RUN_ID().value = c.run;
        }
        test_support::LogCapture captured(core::logger_for("Vestrel::engine::automation_agent_engine"));
        save_memory_entry(state, "price: 42");
        if (c.run) {
            // A run id with no run row reads back as empty, because its insert failed.
            EXPECT_EQ(logged(*c.run), c.row);
        }
        // Working memory and the memory manager get the entry whether or not the long-term insert
        // succeeds; only a failed insert logs the warning.
        EXPECT_EQ(memory(), "price: 42");
        EXPECT_EQ(engine::memory_manager::get_memory_contents(), "- price: 42\n");
        EXPECT_EQ(captured.contains("warning Failed to persist memory entry to long-term log: "),
                  c.persist_fails);
    }
    // The case with the unknown run id did not touch run_id's log, so it holds exactly the one
    // row.
    EXPECT_EQ(logged(run_id), "price: 42") << "one row for the one save during the run";
}

}  // namespace
