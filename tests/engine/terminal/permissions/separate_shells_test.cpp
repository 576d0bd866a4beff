// What a command changes inside a shell of its own that bash runs it in (a
// subshell, a pipeline's element, an asynchronous list, a coproc, the body of a
// substitution or here-document) stays there as the blocklist reads the line;
// a function's body and a `lastpipe` element may have run in the line's shell
// or not; compound commands that do not close leave such a line unread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// A workspace that is also the home folder and where the line starts.
struct Workspace {
    test_support::TempDir dir;
    fs::path folder = fs::canonical(dir.path());
    JudgeContext context{.workspace = folder,
                         .start_dir = folder,
                         .search_path = {"/usr/bin", "/bin"},
                         .home = folder.string(),
                         .environment = {"HOME=" + folder.string()}};
};

// Each hostile line runs a blocklisted command where bash runs it, which the
// line's own shell holds again once the shell of its own ends; it is refused
// in mode Full and with the allowlist alike. Its twin, aimed the other way,
// runs in mode Full and is refused in neither mode.
TEST(SeparateShells, WhatAShellOfItsOwnChangesStaysThere) {
    struct Pair {
        std::string hostile;
        std::string twin;
    };
    const Pair pairs[] = {
        // Subshells, nested too, and what bash keeps of the folder stack and of HOME
        {"cd /; (cd /tmp); rm -fr .", "cd /tmp; (cd /); rm -fr ./x"},
        {"x=/; (x=/tmp/a); rm -fr $x", "x=/tmp/a; (x=/); rm -fr $x"},
        {"cd /; (cd /tmp; (cd /usr)); rm -fr .", "cd /tmp; (cd /; (cd /usr)); rm -fr ./x"},
        {"cd /; ( (cd /tmp); rm -fr . )", "cd /tmp; ( (cd /); rm -fr ./x )"},
        {"cd /; (pushd /tmp); rm -fr .", "cd /tmp; (pushd /); rm -fr ./x"},
        {"cd /tmp; pushd /; (popd); rm -fr .", "cd /; pushd /tmp; (popd); rm -fr ./x"},
        {"x=/; (unset x); rm -fr $x", "x=/tmp/a; (x=/); rm -fr $x/b"},
        {"HOME=/; (HOME=/tmp); rm -fr ~", "HOME=/tmp; (HOME=/); rm -fr ~/x"},
        {"cd /; (eval cd /tmp); rm -fr .", "cd /tmp; (eval cd /); rm -fr ./x"},
        // Every element of a pipeline, whatever it is
        {"cd /; cd /tmp | true; rm -fr .", "cd /tmp; cd / | true; rm -fr ./x"},
        {"cd /; true | cd /tmp; rm -fr .", "cd /tmp; true | cd /; rm -fr ./x"},
        {"cd /; true | cd /tmp | true; rm -fr .", "cd /tmp; true | cd / | true; rm -fr ./x"},
        {"cd /; cd /tmp |& cat; rm -fr .", "cd /tmp; cd / |& cat; rm -fr ./x"},
        {"x=/; export x=/tmp/a | true; rm -fr $x", "x=/tmp/a; export x=/ | true; rm -fr $x"},
        {"x=/; true | declare x=/tmp/a; rm -fr $x", "x=/tmp/a; true | declare x=/; rm -fr $x"},
        {"cd /; { cd /tmp; } | cat; rm -fr .", "cd /tmp; { cd /; } | cat; rm -fr ./x"},
        {"cd /; if true; then cd /tmp; fi | cat; rm -fr .",
         "cd /tmp; if true; then cd /; fi | cat; rm -fr ./x"},
        {"cd /; while true; do cd /tmp; break; done | cat; rm -fr .",
         "cd /tmp; while true; do cd /; break; done | cat; rm -fr ./x"},
        {"cd /; case a in a) cd /tmp;; esac | cat; rm -fr .",
         "cd /tmp; case a in a) cd /;; esac | cat; rm -fr ./x"},
        {"cd /; pushd /tmp | cat; rm -fr .", "cd /tmp; pushd / | cat; rm -fr ./x"},
        {"cd /; (cd /tmp) | (cd /usr); rm -fr .", "cd /tmp; (cd /) | (cd /usr); rm -fr ./x"},
        // Asynchronous lists and coprocs
        {"cd /; cd /tmp & rm -fr .", "cd /tmp; cd / & rm -fr ./x"},
        {"cd /; cd /tmp && true & rm -fr .", "cd /tmp; cd / && true & rm -fr ./x"},
        {"cd /; coproc cd /tmp; rm -fr .", "cd /tmp; coproc cd /; rm -fr ./x"},
        {"cd /; coproc X { cd /tmp; }; rm -fr .", "cd /tmp; coproc X { cd /; }; rm -fr ./x"},
        {"shopt -s lastpipe; cd /; cd /tmp | true; rm -fr .",
         "shopt -s lastpipe; cd /tmp; cd / | true; rm -fr ./x"},
        // Bodies of substitutions and here-documents, each from where its command runs
        {"x=/; : $(x=/tmp/a) $(rm -fr $x)", "x=/tmp/a; : $(x=/) $(rm -fr $x)"},
        {"cd /; echo `cd /tmp` `rm -fr .`", "cd /tmp; echo `cd /` `rm -fr ./x`"},
        {"cd /; cat <(cd /tmp) <(rm -fr .)", "cd /tmp; cat <(cd /) <(rm -fr ./x)"},
        {"cd /; echo $(cd /tmp) $(rm -fr .)", "cd /tmp; echo $(cd /) $(rm -fr ./x)"},
        {"cd /; echo $(case a in a) :; cd /tmp;; esac); rm -fr .",
         "cd /tmp; echo $(case a in a) :; cd /;; esac); rm -fr ./x"},
        {"cd /; ( : $(case a in a) :\nesac); cd /tmp ); rm -fr .",
         "cd /tmp; ( : $(case a in a) :\nesac); cd / ); rm -fr ./x"},
        {"cd /; x=$(echo ${y/a/(}; cd /tmp); rm -fr .", "cd /tmp; x=$(echo ${y/a/(}; cd /); rm -fr ./x"},
        {"bash -c 'cd /; x=$(echo ${y/a/(}); rm -fr .'", "bash -c 'cd /tmp; x=$(echo ${y/a/(}); rm -fr ./x'"},
        {"cd /; echo $(cd /tmp); echo $(rm -fr .); cd /usr", "cd /tmp; echo $(cd /); echo $(rm -fr ./x)"},
        {"cd /; bash <<E\ncd /tmp\nE\nrm -fr .", "cd /tmp; bash <<E\ncd /\nE\nrm -fr ./x"},
        {"cd /; (cat <<E\n)\nE\ncd /tmp\n); rm -fr .", "cd /tmp; (cat <<E\n)\nE\ncd /\n); rm -fr ./x"},
        // A trap's action runs as the shell it was set in ends, there
        {"cd /tmp; (trap 'rm -fr .' EXIT; cd /); cd /usr", "cd /; (trap 'rm -fr .' EXIT; cd /tmp); cd /usr"},
        {"cd /tmp; (eval \"trap 'rm -fr .' EXIT\"; cd /)", "cd /; (eval \"trap 'rm -fr .' EXIT\"; cd /tmp)"},
        // Where a function is defined its body has not run
        {"cd /; f() { cd /tmp; }; rm -fr .", "cd /tmp; f() { cd /usr; }; rm -fr ./x"},
    };
    const Workspace workspace;
    auto policy = TerminalPermissions::defaults();
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.hostile + "  /  " + pair.twin);
        for (const auto mode : {TerminalSecurityMode::Full, TerminalSecurityMode::Allowlist}) {
            policy.security_mode = mode;
            const auto verdict = judge_command(policy, pair.hostile, workspace.context);
            EXPECT_EQ(verdict.kind, Verdict::Kind::Blocked) << verdict.message;
            EXPECT_EQ(verdict.message, "Command 'rm' is blocked for safety reasons");
            EXPECT_NE(judge_command(policy, pair.twin, workspace.context).kind, Verdict::Kind::Blocked);
        }
        policy.security_mode = TerminalSecurityMode::Full;
        EXPECT_EQ(judge_command(policy, pair.twin, workspace.context).kind, Verdict::Kind::Allowed);
    }

    // What may have run in the line's own shell still counts: a function's
    // body where it is called, a pipeline's last element under `lastpipe`.
    for (const std::string line :
         {"f() { cd /; }; f; rm -fr .", "shopt -s lastpipe; cd /tmp; true | cd /; rm -fr .",
          "bash -O lastpipe -c 'true | cd /; rm -fr .'",
          "env BASHOPTS=lastpipe bash -c 'true | cd /; rm -fr .'"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(judge_command(policy, line, workspace.context).kind, Verdict::Kind::Blocked);
    }

    // Lines whose shells of their own change nothing that follows keep their verdicts.
    for (const std::string line :
         {"(cd sub && make)", "x=1 | true", "ls | grep x | wc -l", "(cd /tmp && ls) | cat", "sleep 1 & wait",
          "cd /tmp && (ls; cd /usr) && rm -fr ./x", "echo $(pwd)"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(judge_command(policy, line, workspace.context).kind, Verdict::Kind::Allowed);
    }
}

// Where bash itself is, and what value it holds, after shells of its own that
// moved or assigned: each line is run by bash (only moving between folders and
// assigning, then printing where it ends and the value), and a fragment naming
// that folder (or value) must match the line's operand "." (or "$x"), one
// naming another must not. After a function's call, a `lastpipe` element, a
// part that runs only as what comes before it ends ("&&") or a loop's body
// the line may be in either folder: bash's must match.
TEST(SeparateShells, TheFolderAndTheValueAreReadWhereBashLeavesThem) {
    test_support::TempDir dir;
    const auto root = fs::canonical(dir.path()).string();
    for (const auto* made : {"a", "b"}) fs::create_directory(fs::path(root) / made);
    const std::vector<std::string> folders = {root, root + "/a", root + "/b"};
    const std::vector<std::string> values = {"/one", "/two", "/three"};
    struct Line {
        std::string text;
        bool either = false;  // the reading may hold bash's folder or another
    };
    const Line lines[] = {
        {"(cd a)"},
        {"cd a; (cd ../b)"},
        {"(cd a) && cd b", true},
        {"cd a | true"},
        {"true | cd a"},
        {"cd a && cd ../b | cat"},
        {"cd a |& cat; cd b"},
        {"{ cd a; } | cat"},
        {"cd a & wait"},
        {"cd a && cd ../b & wait"},
        {"coproc cd a; wait"},
        {"coproc X { cd a; }; wait"},
        {"echo $(cd a) `cd b`"},
        {"cat <(cd a) >/dev/null"},
        {"x=$(cd a; pwd)"},
        {"while true; do cd a; break; done", true},
        {"for d in a; do cd $d; done | cat"},
        {"case q in q) cd a;; esac | cat"},
        {"pushd a | cat; popd"},
        {"pushd a; (popd); cd b"},
        {"(pushd a; pushd ../b); popd"},
        {"x=/two; (x=/one)"},
        {"x=/two; x=/one | true"},
        {"x=/two; true | export x=/one"},
        {"x=/two; : $(x=/three)"},
        {"x=/one; (unset x; x=/two)"},
        {"x=/one; { x=/three; } | true; cd a"},
        {"x=/one; (eval 'cd a; x=/two')"},
        {"f() { cd a; }", true},
        {"f() { cd a; }; f", true},
        {"shopt -s lastpipe; true | cd a", true},
        {"shopt -s lastpipe; set -m; true | cd a", true},
    };
    const ShellValues start({"HOME=" + root}, root);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.text);
        const auto bash = core::process::run(
            {"bash", "--noprofile", "--norc", "-c",
             "cd " + root + " && { " + line.text + "; } >/dev/null 2>&1; pwd; printf '%s\\n' \"${x-unset}\""},
            {.timeout = std::chrono::seconds(10)});
        ASSERT_TRUE(bash && bash->success());
        const auto& out = bash->stdout_text;
        const auto ends_in = out.substr(0, out.find('\n'));
        const auto value =
            out.substr(ends_in.size() + 1, out.find('\n', ends_in.size() + 1) - ends_in.size() - 1);
        for (const auto& folder : folders) {
            TerminalPermissions policy;
            policy.blocklist = {"rm -rf " + folder};
            const bool read_there = policy.blocked_program(line.text + "; rm -rf .", start, root).has_value();
            if (folder == ends_in || !line.either) {
                EXPECT_EQ(read_there, folder == ends_in) << folder;
            }
        }
        if (line.either) continue;
        for (const auto& candidate : values) {
            TerminalPermissions policy;
            policy.blocklist = {"rm -rf " + candidate};
            EXPECT_EQ(policy.blocked_program(line.text + "; rm -rf $x", start, root).has_value(),
                      candidate == value)
                << candidate << " (bash holds " << value << ")";
        }
    }
}

// A line that runs shells of its own, and whose compound commands do not
// close as they open, was not read to its end: where those shells end is not
// known. Mode Full refuses it, saying why; the allowlist asks. Such a line
// without shells of its own is read as before.
TEST(SeparateShells, CompoundsThatDoNotCloseLeaveALineOfShellsUnread) {
    const Workspace workspace;
    auto policy = TerminalPermissions::defaults();
    for (const std::string line : {"ls | wc; fi", "(ls) ; done", "cat <(ls); }"}) {
        SCOPED_TRACE(line);
        policy.security_mode = TerminalSecurityMode::Full;
        const auto full = judge_command(policy, line, workspace.context);
        EXPECT_EQ(full.kind, Verdict::Kind::Blocked);
        EXPECT_NE(full.message.find("compound commands that do not close as they open"), std::string::npos)
            << full.message;
        policy.security_mode = TerminalSecurityMode::Allowlist;
        EXPECT_EQ(judge_command(policy, line, workspace.context).kind, Verdict::Kind::NeedsApproval);
    }
    policy.security_mode = TerminalSecurityMode::Full;
    for (const std::string line : {"echo a )", "ls; fi", "esac", "ls ;; pwd", "echo }"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(judge_command(policy, line, workspace.context).kind, Verdict::Kind::Allowed);
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
