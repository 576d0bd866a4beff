// The run log file in a temporary home folder, at a fixed time.
#include "engine/automation_log/automation_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/time.hpp"
#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace al = engine::automation_log;
namespace fs = std::filesystem;

// Writes a per-run log file under a temporary HOME. A run is opened with init_automation_log_file,
// written with log_and_file and the token helpers, and ended with close_automation_log_file, which
// TearDown also calls so that no test leaves a file open for the next. With the manual clock in
// place, the helpers rebuild the exact file name, header, log line and end line from the same
// local time the code reads. A file name joins the start time, the cut task name, the id 7 and an
// optional suffix under HOME/logs, and mode returns a path's permission bits, or 0 when stat
// fails.
class RunLog : public ::testing::Test {
protected:
    void TearDown() override { al::close_automation_log_file(); }

    static std::string local(const char* format) {
        return core::time::format_local(core::time::now(), format);
    }
    fs::path logs() const { return home.path() / "logs"; }
    fs::path file(const std::string& name_part, const std::string& suffix = "") const {
        return logs() / (local("%Y-%m-%d_%H-%M-%S") + "_" + name_part + "_id7" + suffix + ".log");
    }
    static std::string header(const std::string& task) {
        return "=== Vestrel Automation Log ===\nTask: " + task +
               " (id=7)\nStarted: " + local("%Y-%m-%d %H:%M:%S") + "\n==============================\n\n";
    }
    static std::string line(const std::string& level, const std::string& message) {
        return "[" + local("%Y-%m-%d %H:%M:%S") + "][" + level + "] " + message + "\n";
    }
    static std::string end_line() { return "\n=== Log ended: " + local("%Y-%m-%d %H:%M:%S") + " ===\n"; }
    static mode_t mode(const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    test_support::ScopedManualClock clock;
};

// Each character other than a letter, digit or dash becomes an underscore, and non-ASCII letters
// count as letters: in Q3: Report/ä the colon, space and slash give Q3__Report_ä. An
// eighty-character name keeps its first fifty, 40 o and 10 x. A run opened and closed at once
// holds only the header and the end line.
TEST_F(RunLog, NamesKeepFiftyLettersDigitsAndDashesOfTheTask) {
    const std::string eighty = std::string(40, 'o') + std::string(40, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"Q3: Report/ä", "Q3__Report_ä"},
        {"daily-sync 日本 #1", "daily-sync_日本__1"},
        {eighty, std::string(40, 'o') + std::string(10, 'x')},
    };
    for (const auto& [task, name_part] : cases) {
        SCOPED_TRACE(task);
        ASSERT_TRUE(al::init_automation_log_file(7, task));
        al::close_automation_log_file();
        EXPECT_EQ(test_support::read_file(file(name_part)), header(task) + end_line());
        fs::remove(file(name_part));
    }
    const std::string umlauts = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "ö";
        return s;
    }();
    ASSERT_TRUE(al::init_automation_log_file(7, umlauts));
    // Eighty ö of two bytes each, so fifty characters are 100 bytes and the name keeps the first
    // 100 bytes.
    EXPECT_TRUE(fs::exists(file(umlauts.substr(0, 100)))) << "50 characters, not 50 bytes";
}

TEST_F(RunLog, LinesGoToTheOpenFileAndEveryLineToTheApplicationLog) {
    test_support::LogCapture app_log(core::logger_for("Vestrel::engine::automation_log"));
    // Logged before any file is open, so it reaches only the application log.
    al::log_and_file("INFO", "before the run");
    ASSERT_TRUE(al::init_automation_log_file(7, "Q3: Report/ä"));
    // The logs folder is private to its owner (0700), and the run file can be read and written
    // only by its owner (0600).
    EXPECT_EQ(mode(logs()), 0700u);
    EXPECT_EQ(mode(file("Q3__Report_ä")), 0600u);
    // In the file the newline is written as a backslash and n, so one message stays on one line;
    // the application log keeps the real newline.
    al::log_and_file("WARN", "slow page\nsecond line");
    al::log_and_file("ERROR", "failed");
    // 4,000,000,000 plus 400,000,000 is 4,400,000,000. The expected total is that sum less 2^32
    // (4,294,967,296), which gives 105,032,704.
    al::log_token_usage(4'000'000'000u, 400'000'000u, "step 3");
    engine::types::LLMSession session("s", "system", "first");
    for (const char* text : {"a", "b", "c"}) session.add_user_message(text);
    session.usage.input_tokens = 10;
    session.usage.output_tokens = 5;
    al::log_session_token_summary(session, 7);
    al::close_automation_log_file();
    // A second close adds nothing: the file holds one end line, and the next message reaches only
    // the application log.
    al::close_automation_log_file();
    al::log_and_file("INFO", "after the run");

    const std::string tokens =
        "TOKENS - Step: step 3 | Input: 4000000000 | Output: 400000000 | Total: 105032704";
    const std::string summary =
        "TOKEN_SUMMARY - Automation ID: 7 | Total Input: 10 | Total Output: 5 | Total Combined: 15 | API Calls: 2";
    EXPECT_EQ(test_support::read_file(file("Q3__Report_ä")),
              header("Q3: Report/ä") + line("WARN", "slow page\\nsecond line") + line("ERROR", "failed") +
                  line("TOKEN", tokens) + line("TOKEN_SUMMARY", summary) + end_line());
    auto lines = app_log.lines();
    // The line that names the file path depends on the temporary folder, so it is dropped before
    // comparing.
    std::erase_if(lines, [](const std::string& l) { return l.starts_with("info Automation log file: "); });
    // WARN and ERROR appear in the application log as warning and error, and each token line
    // reaches it twice, once plain and once after a label.
    const std::vector<std::string> expected = {"info before the run",
                                               "warning slow page\nsecond line",
                                               "error failed",
                                               "info " + tokens,
                                               "info Token usage: " + tokens,
                                               "info " + summary,
                                               "info Session token summary: " + summary,
                                               "info after the run"};
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i] + "\n");
}

TEST_F(RunLog, ATaskNameCannotAddLinesToTheHeader) {
    // A newline in the task name is escaped in the header, so it cannot start a false Started
    // line. In the file name it becomes an underscore, like the colon and the space.
    ASSERT_TRUE(al::init_automation_log_file(7, "Report\nStarted: never"));
    al::close_automation_log_file();
    EXPECT_EQ(test_support::read_file(file("Report_Started__never")), header("Report\\nStarted: never") + end_line());
}

// Writes (kMaxBytes >> 20) + 3 lines of exactly one MiB each (2^20 − 1 x and a newline), three MiB
// past the cap. The file must stay within 100 bytes above kMaxBytes, end with the cut note and
// leave out the later line. The RunLogFile is built from an open descriptor and is destroyed at
// the closing brace, before the file is read.
TEST_F(RunLog, AFileStopsGrowingAtItsCapWithANote) {
    const fs::path path = home.path() / "capped.log";
    {
        al::RunLogFile capped(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), path);
        const std::string mebibyte((std::size_t{1} << 20) - 1, 'x');
        for (std::size_t i = 0; i < (al::RunLogFile::kMaxBytes >> 20) + 3; ++i) capped.write(mebibyte + "\n");
        capped.write("a line after the cap\n");
    }
    const std::string text = test_support::read_file(path);
    EXPECT_LE(text.size(), al::RunLogFile::kMaxBytes + 100);
    EXPECT_TRUE(text.ends_with("\n=== Log cut: it reached 32 MiB; later lines are left out ===\n"));
    EXPECT_EQ(text.find("a line after the cap"), std::string::npos);
}

// The second init in the same second ends the first file without an end line but keeps its lines.
// It then opens a new file whose name gets the suffix _2, so the first file is not overwritten.
TEST_F(RunLog, TwoRunsInOneSecondKeepTwoFiles) {
    ASSERT_TRUE(al::init_automation_log_file(7, "sync"));
    al::log_and_file("INFO", "first run");
    ASSERT_TRUE(al::init_automation_log_file(7, "sync"));
    al::log_and_file("INFO", "second run");
    al::close_automation_log_file();
    EXPECT_EQ(test_support::read_file(file("sync")), header("sync") + line("INFO", "first run"))
        << "replaced without an end line, never emptied";
    EXPECT_EQ(test_support::read_file(file("sync", "_2")),
              header("sync") + line("INFO", "second run") + end_line());
}

// HOME points at a regular file, so the logs folder under it cannot be created, and init fails
// with a message that carries the system's error text.
TEST_F(RunLog, AFolderThatCannotBeMadeIsReported) {
    test_support::TempDir other;
    const auto not_a_folder = other.write("home", "a file");
    // Overrides the fixture's HOME for the rest of this test only.
    test_support::ScopedEnv env2({{"HOME", not_a_folder.string()}});
    auto opened = al::init_automation_log_file(7, "sync");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "Failed to create logs dir: Not a directory");
}

}  // namespace
