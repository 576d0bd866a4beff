// Where the gate alone decides (no kernel boundary) it fails closed: a line
// runs without a question only when each word of it is read as its program
// reads it, and no command word runs a program of the workspace. With the
// boundary, the user's own entries decide for the programs that would
// otherwise ask only for want of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/process.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/command_lookup.hpp"
#include "engine/terminal/verdict_name.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using terminal_test::verdict_name;

class FallbackJudge : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(workspace() / "bin");
        const char* path = std::getenv("PATH");
        context = {.workspace = workspace(),
                   .start_dir = workspace(),
                   .search_path = child_search_path(path ? path : ""),
                   .home = home.path().string(),
                   .environment = {"HOME=" + home.path().string()},
                   .kernel_confines = false};
        policy = TerminalPermissions::defaults();
    }

    fs::path workspace() const { return home.path() / "ws"; }
    std::string outside() const { return (home.path() / "victim").string(); }

    Verdict verdict_on(const std::string& command) const { return judge_command(policy, command, context); }

    void expect_all(const std::vector<std::string>& commands, const std::string& expected) const {
        for (const auto& command : commands) {
            SCOPED_TRACE(command);
            const auto verdict = verdict_on(command);
            EXPECT_EQ(verdict_name(verdict.kind), expected) << verdict.message;
        }
    }

    void make_program(const fs::path& file) const {
        std::ofstream(file) << "#!/bin/sh\nexit 0\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    test_support::TempDir home;
    JudgeContext context;
    TerminalPermissions policy;
};

TEST_F(FallbackJudge, WhatTheGateDoesNotReadAsks) {
    const std::string v = outside();
    expect_all(
        {
            // unzip's negation inside a word, zip's two-letter options, sed's brackets.
            "unzip -o-l x.zip -d " + v,
            "unzip -o-t x.zip -d " + v,
            "unzip -qo-v x.zip -d " + v,
            "unzip -o-p x.zip",
            "unzip -o-c x.zip",
            "unzip -o-z x.zip",
            "unzip -d " + v + " -o-l x.zip",
            "zip -ws " + v + "/x.zip -ws /etc/hostname",
            "zip -ws z.zip -m -ws " + v + "/file",
            "sed -n '1s/[/]/x/w " + v + "/F' a.txt",
            "sed -n '1s|[|]*.*|touch " + v + "/F|e' a.txt",
            // For each program: a letter, a long option or an attachment its table does not hold.
            "ls -lW",
            "ls --colour",
            "cat -z a.txt",
            "head --lin=3 a.txt --frob",
            "tail -Z a.txt",
            "wc --total-lines a.txt",
            "sort --compress-program=gzip a.txt",
            "uniq -Q a.txt",
            "cut -Xf1 a.txt",
            "tr -x a b",
            "diff -Kq a b",
            "cmp --frob a b",
            "grep -Y x a.txt",
            "grep --colour-me x a.txt",
            "stat --format-it=%s a.txt",
            "date --set-it=now",
            "uname -X",
            "df --frob",
            "du -Q .",
            "env -x",
            "printenv -x",
            "id -X",
            "whoami -x",
            "hostname -F " + v + "/name",
            "uptime -x",
            "free -Q",
            "file -C -m a.txt",
            "gzip -cQ a.txt",
            "gunzip -Qc a.gz",
            "tar -tQf a.tar",
            "tar tQf a.tar",
            "tar --frobnicate -tf a.tar",
            "awk -Z '{print}' a.txt",
            "find . -fls x",
            "find . -namex y",
            "less -o " + v + "/log a.txt",
            "less +!sh a.txt",
            "more +/x a.txt",
            "ps -Q",
            "top -X",
            "htop -Q",
            "locate -Q x",
            "whereis -Q ls",
            "which -Q ls",
            "cal -Q",
            "ping -K 127.0.0.1",
            "dig -Q x",
            "host -Q x",
            "nslookup -frob x",
            "tree -o " + v + "/t",
            "cd -Q .",
            "pwd -Q",
            "type -Q ls",
            "git --frobnicate log",
            "zip -l- z.zip a",
            "zip --recurse-p z.zip a",
            // Arguments that expand where the gate cannot see them.
            "ls $(echo -la)",
            "echo a=~/x",
            "echo PATH=x:~/bin",
            "echo a[1]=~/x",
        },
        "asks");
    // The question names the word and why.
    EXPECT_EQ(verdict_on("ls -lW src").message,
              "ls -lW: an option the gate does not know, and nothing confines it");
    EXPECT_EQ(
        verdict_on("unzip -o-l x.zip").message,
        "unzip -o-l: a \"-\" inside the word negates the options after it, which the gate does not read, and "
        "nothing confines it");
    policy.allowlist.push_back(AllowlistEntry::make("base64"));
    EXPECT_EQ(
        verdict_on("base64 -d a.txt").message,
        "base64 -d: an option of a program whose options the gate does not know, and nothing confines it");
}

TEST_F(FallbackJudge, OrdinaryReadingRunsWithoutAQuestion) {
    expect_all(
        {
            "ls -la --color=auto",
            "grep -rn --include='*.c' -e main .",
            "head -5 a.txt",
            "tail -n 20 a.txt",
            "sort -t, -k2 -n a.csv | uniq -c",
            "cut -d: -f1 a.txt",
            "find . -name '*.c' -type f -print",
            "git --version",
            "git version",
            "sed -n '/x/,$p' a.txt",
            // bash leaves a "~" inside a word alone: sed's step addresses.
            "sed -n 2~2p a.txt",
            "sed -n '0~3p;1~5p' a.txt",
            "echo x:~/y a=b=~/c a=x\":\"~/d",
            "dir -la",
            "tree -aL 2 --noreport .",
            "du -sh .",
            "ps -ef",
            "echo -n hi",
            "date +%F",
        },
        "allowed");
    // sqlite3 may write its database: only the kernel's boundary lets it run unasked.
    policy.allowlist.push_back(AllowlistEntry::make("sqlite3"));
    context.kernel_confines = true;
    expect_all(
        {"sqlite3 notes.db 'select * from credits'", "sqlite3 notes.db 'SELECT credit_id FROM credits'"},
        "allowed");
}

TEST_F(FallbackJudge, AProgramOfTheWorkspaceAsksHoweverItIsSpelled) {
    make_program(workspace() / "bin" / "ls");
    make_program(workspace() / "bin" / "cat");
    fs::create_symlink(workspace() / "bin" / "ls", home.path() / "ls-link");
    const std::string bin = (workspace() / "bin").string();
    expect_all({"bin/ls", "./bin/ls", "~/ws/bin/ls", bin + "/ls", "bin/../bin//cat", "cd bin && ./ls",
                home.path().string() + "/ls-link"},
               "asks");
    // The same program by its name asks when the search path leads into the workspace.
    context.search_path.insert(context.search_path.begin(), bin);
    expect_all({"ls", "cat a.txt"}, "asks");
    // With the boundary each runs confined as the allowlist says.
    context.kernel_confines = true;
    expect_all({"bin/ls", "./bin/ls", "ls"}, "allowed");
}

TEST_F(FallbackJudge, TheUsersOwnEntriesDecideWhereTheKernelConfines) {
    policy.allowlist.push_back(AllowlistEntry::make("perl"));
    policy.allowlist.push_back(AllowlistEntry::make("vim"));
    for (const auto ask : {AskMode::OnMiss, AskMode::Off}) {
        policy.ask_mode = ask;
        const bool off = ask == AskMode::Off;
        context.kernel_confines = true;
        expect_all({"perl -e 'print 1'", "vim -es -c q a.txt"}, "allowed");
        expect_all({"bash -c 'echo 1'", "python3 -c 1", "make", "npm test"}, off ? "refused" : "asks");
        context.kernel_confines = false;
        expect_all({"perl -e 'print 1'", "vim -es -c q a.txt", "bash -c 'echo 1'", "make"},
                   off ? "refused" : "asks");
    }
}

// Without the boundary git asks whatever its subcommand, options or
// repository, before any repository is read: the gate starts no git to decide.
TEST_F(FallbackJudge, GitAsksWithoutReadingARepository) {
    ASSERT_TRUE(core::process::run({"git", "init", "-q", home.path().string()},
                                   {.timeout = std::chrono::seconds(20)}));
    const auto marker = home.path() / "git-ran";
    fs::create_directories(home.path() / "tools");
    std::ofstream(home.path() / "tools" / "git")
        << "#!/bin/sh\ntouch " << marker.string() << "\nexec git \"$@\"\n";
    fs::permissions(home.path() / "tools" / "git", fs::perms::owner_all);
    context.search_path.insert(context.search_path.begin(), (home.path() / "tools").string());
    expect_all({"git status", "git log --oneline", "git log --show-signature -1", "git show HEAD:a.txt",
                "git cat-file -p HEAD", "git grep x HEAD", "git diff-files", "git ls-files",
                "git rev-parse HEAD", "git --no-pager log", "git -C " + outside() + " status",
                "git --version --help", "git version x", "git help", "git commit -m x", "git diff"},
               "asks");
    EXPECT_EQ(verdict_on("git status").message,
              "git runs what its configuration, attributes and signatures name, and nothing confines it");
    // A user's own entry does not let it run either.
    policy.allowlist.push_back(AllowlistEntry::make("git*"));
    expect_all({"git status", "git log -1"}, "asks");
    expect_all({"git --version", "git version"}, "allowed");
    EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace engine::terminal::permissions
