// Judging a line costs in proportion to its length whatever its shape: the
// worst shapes of each reading are charged to the line's one budget, and a
// line whose reading ran out of it is put to the user, or refused in Full
// mode, never run. Reading never fails open: what it cannot follow leaves the
// commands around it read, and a `cd` that may fail keeps both folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/judge_timing.hpp"
#include "engine/terminal/permissions/reading_budget.hpp"
#include "support/gate_line_shapes.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Kind = Verdict::Kind;

std::string repeated(const std::string& part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

// `text` nested in `levels` command substitutions: "echo $(echo $(... text))".
std::string nested_substitutions(int levels, const std::string& text) {
    return repeated("echo $(", levels) + text + repeated(")", levels);
}

// `text` given to `levels` shells in turn, each quoting the next as $'...' does.
std::string nested_shells(int levels, std::string text) {
    for (int i = 0; i < levels; ++i) {
        std::string quoted;
        for (char c : text) quoted += c == '\'' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        text = "sh -c $'" + quoted + "'";
    }
    return text;
}

class LineBudget : public testing::Test {
protected:
    void SetUp() override {
        folder = fs::canonical(dir.path());
        fs::create_directories(folder / "ws");
        for (int i = 0; i < 200; ++i) std::ofstream(folder / "ws" / ("file" + std::to_string(i)));
        context = {.workspace = folder / "ws",
                   .start_dir = folder / "ws",
                   .search_path = {"/usr/bin", "/bin"},
                   .home = folder.string(),
                   .environment = {"HOME=" + folder.string()}};
    }

    Verdict judge(const std::string& line, TerminalSecurityMode mode) const {
        auto policy = TerminalPermissions::defaults();
        policy.security_mode = mode;
        return judge_command(policy, line, context);
    }

    // The verdict in mode Allowlist, and the judging thread's CPU time for it:
    // these judgements wait for no other program, so their cost is that work.
    std::pair<Verdict, std::chrono::nanoseconds> timed(const std::string& line) const {
        return permissions_test::timed_verdict(line, context, permissions_test::TimedBy::JudgingThreadCpu);
    }

    // The verdict in mode Allowlist with the run stopped `after` into the
    // judgement, and the judging thread's CPU time from the stop to the end.
    std::pair<Verdict, std::chrono::nanoseconds> stopped_after(const std::string& line,
                                                               std::chrono::milliseconds after) {
        return permissions_test::verdict_stopped_after(line, context, after,
                                                       permissions_test::TimedBy::JudgingThreadCpu);
    }

    test_support::TempDir dir;
    fs::path folder;
    JudgeContext context;
};

TEST_F(LineBudget, WorstShapesCostAFixedMultipleOfTheLineAndNeverRunUnread) {
    constexpr std::size_t kBytes = 64 << 10;
    const std::string deep_folder = "/" + repeated("d", 250) + repeated("/" + repeated("d", 250), 15);
    struct Shape {
        std::string name;
        std::string line;
    };
    const Shape shapes[] = {
        {"brace groups", "touch " + repeated("{" + repeated("a,", 23) + "a}", 4)},
        {"brace groups, long", "touch " + repeated("{a,b}", kBytes / 5)},
        {"nested substitutions", nested_substitutions(kBytes / 8, "x")},
        {"nested shells", nested_shells(9, "ls")},
        {"long relative path", "touch " + repeated("a/", kBytes / 2) + "f"},
        {"option cluster", "rm -" + repeated("v", kBytes) + " a"},
        {"operands after a long cd", "cd " + deep_folder + "; ls " + repeated("a ", kBytes / 2)},
        {"$PWD after a long cd", "cd " + deep_folder + "; echo " + repeated("$PWD ", kBytes / 5)},
        {"patterns", "rm " + repeated("* ", kBytes / 2)},
        {"changes of folder that may fail", repeated("cd a; ls b; ", kBytes / 12)},
        {"doubling values", "a=x; " + repeated("a=$a$a; ", kBytes / 8) + "echo $a"},
        {"unbalanced braces", "rm " + repeated("{", kBytes)},
        {"here-documents and comments in a substitution",
         "x=$(" + repeated("cat <<E\n(\nE\n: # )\n", kBytes / 16) + "); rm -rf ./x"},
        {"arithmetic commands that never close", repeated("((", kBytes / 2)},
        {"arithmetic commands that never close, one a command", repeated("((;", kBytes / 3)},
        {"here-documents that never end in a substitution", "x=$(" + repeated("cat <<E; ", kBytes / 9) + "\n)"},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto limit = ReadingBudget(shape.line.size()).limit();
        for (const auto mode : {TerminalSecurityMode::Allowlist, TerminalSecurityMode::Full}) {
            const auto verdict = judge(shape.line, mode);
            EXPECT_LE(verdict.work, limit) << verdict.message;
            if (verdict.work < limit) continue;
            // Spent: the rest of the line is unknown.
            EXPECT_EQ(verdict.kind, mode == TerminalSecurityMode::Full ? Kind::Blocked : Kind::NeedsApproval)
                << verdict.message;
            EXPECT_NE(verdict.message.find("could not read all of it"), std::string::npos) << verdict.message;
        }
    }
}

TEST_F(LineBudget, AStoppedRunEndsTheJudgementUnread) {
    std::stop_source stop;
    stop.request_stop();
    context.stop = stop.get_token();
    for (const auto mode : {TerminalSecurityMode::Allowlist, TerminalSecurityMode::Full}) {
        const auto verdict = judge("ls", mode);
        EXPECT_NE(verdict.kind, Kind::Allowed);
        EXPECT_NE(verdict.message.find("stopped"), std::string::npos) << verdict.message;
    }
}

// A stop ends the judgement at once wherever it comes. The judgement of a
// 1 MB line of each shape whose cost lies in reading it (env's split string and
// the text printf and echo pipe into a shell among them) is stopped at a set
// step, counted by the judgement's own watch (each payment and each look at
// the stop is a step): it ends with the stop's refusal, or asks with the
// allowlist, after a few more steps at most, each of which reads no more
// than a bounded stretch of the line.
TEST_F(LineBudget, AStopAtAnyStepEndsTheJudgementWithinAFewSteps) {
    constexpr std::size_t kStopAtStep[] = {1, 64, 4096};
    constexpr std::size_t kFewSteps = 32;
    for (const auto& shape : test_support::reading_shapes()) {
        const auto line = shape.line(1 << 20);
        const auto mode = shape.full_mode ? TerminalSecurityMode::Full : TerminalSecurityMode::Allowlist;
        for (const auto at : kStopAtStep) {
            SCOPED_TRACE(std::string(shape.name) + " stopped at step " + std::to_string(at));
            std::stop_source stop;
            std::size_t steps = 0;
            std::size_t after_stop = 0;
            context.stop = stop.get_token();
            context.watch_steps = [&](std::size_t) {
                if (stop.stop_requested())
                    ++after_stop;
                else if (++steps == at)
                    stop.request_stop();
            };
            const auto verdict = judge(line, mode);
            if (!stop.stop_requested()) continue;  // it ended before that step
            EXPECT_EQ(verdict.kind, shape.full_mode ? Kind::Blocked : Kind::NeedsApproval);
            EXPECT_NE(verdict.message.find("(the run was stopped)"), std::string::npos) << verdict.message;
            EXPECT_LE(after_stop, kFewSteps);
        }
    }
    context.stop = {};
    context.watch_steps = {};
}

// What a reading cannot follow, or follows at great depth, leaves the commands
// around it read: the blocklist still refuses them in Full mode, while the
// same nesting around a harmless command is judged as it always was.
TEST_F(LineBudget, NestingNeverHidesTheCommandsAroundIt) {
    for (const int levels : {17, 30, 70}) {
        SCOPED_TRACE(levels);
        const auto hostile = nested_substitutions(levels, "x") + "; rm --force -r /";
        EXPECT_EQ(judge(hostile, TerminalSecurityMode::Full).kind, Kind::Blocked);
        EXPECT_EQ(judge(hostile, TerminalSecurityMode::Allowlist).kind, Kind::Blocked);
        const auto harmless = nested_substitutions(levels, "x") + "; ls";
        EXPECT_EQ(judge(harmless, TerminalSecurityMode::Full).kind, Kind::Allowed);
        EXPECT_EQ(judge(harmless, TerminalSecurityMode::Allowlist).kind, Kind::NeedsApproval);
    }
    for (const int levels : {5, 8}) {
        SCOPED_TRACE(levels);
        EXPECT_EQ(judge(nested_shells(levels, "rm --force -r /"), TerminalSecurityMode::Full).kind, Kind::Blocked);
        EXPECT_EQ(judge(nested_shells(levels, "ls"), TerminalSecurityMode::Full).kind, Kind::Allowed);
    }
}

TEST_F(LineBudget, ACdThatMayFailLeavesTheFolderBeforeItPossible) {
    struct Case {
        std::string line;
        Kind full;
    };
    const Case cases[] = {
        {"cd /; cd /vestrel-missing-folder; rm -rf *", Kind::Blocked},
        {"cd /; cd $VESTREL_UNSET; rm -rf *", Kind::Blocked},
        {"cd /; cd vestrel-missing-folder; rm -rf *", Kind::Blocked},
        {"cd /; cd /vestrel-missing-folder; rm -rf \"$PWD\"", Kind::Blocked},
        {"cd /; cd /vestrel-missing-folder; rm -rf \"${X-$PWD}\"", Kind::Blocked},
        {"cd /; cd /vestrel-missing-folder; rm -rf \"${X:-${Y-$PWD}}\"", Kind::Blocked},
        {"cd /; cd " + (folder / "ws").string() + "; rm -rf *", Kind::Allowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto verdict = judge(c.line, TerminalSecurityMode::Full);
        EXPECT_EQ(verdict.kind, c.full) << verdict.message;
    }
}

// A pattern's walk of the file system is paid entry by entry: through a link
// to "/" or over a large tree, a pattern line is judged about as fast as a
// plain line of the same length, and never allowed unread. Each is timed
// against its control in the same run.
TEST_F(LineBudget, APatternsWalkCostsAboutWhatAPlainLineOfItsLengthCosts) {
    fs::create_directory_symlink("/", folder / "ws" / "up");
    for (int d = 0; d < 100; ++d) {
        fs::create_directories(folder / "ws" / "tree" / std::to_string(d));
        for (int f = 0; f < 100; ++f)
            std::ofstream(folder / "ws" / "tree" / std::to_string(d) / ("f" + std::to_string(f)));
    }
    auto distinct = [](const std::string& shape, std::size_t bytes) {
        std::string line = "rm -f";
        for (int i = 0; line.size() < bytes; ++i) line += " " + shape + std::to_string(i);
        return line;
    };
    struct Shape {
        std::string name;
        std::string line;
    };
    const Shape shapes[] = {
        {"21 bytes through a link to /", "rm -f */*/*/*/*/*/*/x"},
        {"17 bytes through a link to /", "rm -f */*/*/*/*/*"},
        {"1 KB through a link to /", distinct("*/*/*/*/*/*/*/x", 1 << 10)},
        {"10 KB through a link to /", distinct("*/*/*/*/*/*/*/x", 10 << 10)},
        {"1 KB over a tree", distinct("tree/*/f*", 1 << 10)},
        {"10 KB over a tree", distinct("tree/*/f*", 10 << 10)},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // The same line with no pattern character left.
        std::string control = shape.line;
        std::ranges::replace(control, '*', 'a');
        const auto [verdict, took] = timed(shape.line);
        const auto [control_verdict, control_took] = timed(control);
        EXPECT_LT(took, control_took + std::chrono::seconds(1));
        EXPECT_NE(verdict.kind, Kind::Allowed) << verdict.message;
    }
}

TEST_F(LineBudget, AStopDuringAPatternsWalkEndsTheJudgement) {
    fs::create_directory_symlink("/", folder / "ws" / "up");
    // A budget large enough for the walk to go on for long, spread over blanks.
    const std::string line = "rm -f */*/*/*/*/*/*/*/*/vestrel-nothing" + std::string(4 << 20, ' ');
    const auto [verdict, after_stop] = stopped_after(line, std::chrono::milliseconds(300));
    EXPECT_NE(verdict.kind, Kind::Allowed);
    // It was still walking when the stop came.
    EXPECT_NE(verdict.message.find("stopped"), std::string::npos) << verdict.message;
    EXPECT_LT(after_stop, std::chrono::seconds(1));
}


// Names a pattern part is compared with are paid step by step: a "*" before a
// long run of "[" that never closes, over 100,000 ordinary names or over long
// names made of "[" (any command that may write in the workspace can make
// them), is judged about as fast as a plain line of its length, and a stop
// ends the judgement at once, inside one long name too.
class PatternComparisons : public LineBudget {
protected:
    void SetUp() override {
        LineBudget::SetUp();
        fs::create_directories(folder / "ws" / "many");
        for (int i = 0; i < 100000; ++i) std::ofstream(folder / "ws" / "many" / ("f" + std::to_string(i)));
        fs::create_directories(folder / "ws" / "brackets");
        for (int i = 0; i < 100; ++i) std::ofstream(folder / "ws" / "brackets" / (repeated("[", 250) + std::to_string(i)));
    }
};

TEST_F(PatternComparisons, EveryComparisonIsPaidAndAStopEndsIt) {
    for (const std::string names : {"many", "brackets"})
        for (const std::size_t bytes : {std::size_t{1} << 10, std::size_t{10} << 10, std::size_t{100} << 10}) {
            const std::string head = "rm -f " + names + "/*";
            const auto line = head + repeated("[", bytes - head.size() - 1) + "x";
            SCOPED_TRACE(names + ", " + std::to_string(bytes) + " bytes");
            std::string control = line;
            std::ranges::replace(control, '*', 'a');
            std::ranges::replace(control, '[', 'a');
            const auto [verdict, took] = timed(line);
            const auto [control_verdict, control_took] = timed(control);
            EXPECT_LT(took, control_took + std::chrono::seconds(1)) << verdict.message;
            EXPECT_LE(verdict.work, ReadingBudget(line.size()).limit());

            // A budget large enough for the comparisons to go on for long, spread over blanks.
            const auto after_stop =
                stopped_after(line + std::string(4 << 20, ' '), std::chrono::milliseconds(200)).second;
            EXPECT_LT(after_stop, std::chrono::seconds(1));
        }
}

}  // namespace
}  // namespace engine::terminal::permissions
