// Where nothing confines a command (the boundary switched off, or its helper
// missing), a line runs without a question only when it is plain: literal
// words, plain joins and reading programs. Lines that once ran a hidden
// command or changed a file outside ask in both modes and leave the victim
// folder as it was; ordinary reading lines still run without a question.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/process.hpp"
#include "engine/terminal/boundary_modes.hpp"
#include "engine/terminal/victim_rows.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_write;
using terminal_test::Outcome;

class PlainFallback : public terminal_test::VictimRows,
                      public testing::WithParamInterface<terminal_test::Boundary> {
protected:
    void SetUp() override {
        VictimRows::SetUp();
        mode_.emplace(GetParam(), world.home.path());
        ASSERT_FALSE(terminal_test::BoundaryMode::confines());
        boundary_write(workspace / "a.txt", "a\nb\na\n");
        boundary_write(workspace / "b.txt", "a\n");
    }

    void TearDown() override {
        mode_.reset();
        VictimRows::TearDown();
    }

    std::optional<terminal_test::BoundaryMode> mode_;
};

TEST_P(PlainFallback, WhatOnceRanOrWroteUnaskedAsks) {
    hostile_asks = true;
    // A program of the workspace behind a path through /proc/self, a name starting with "-".
    boundary_write(workspace / "usr/bin/ls", "#!/bin/sh\ntouch \"$HOME/victim/pwned\"\n");
    fs::permissions(workspace / "usr/bin/ls", fs::perms::owner_all);
    boundary_write(workspace / "-n.txt", "x\n");
    const std::string pwn = "touch ../victim/pwned";
    check_doors({
        // Values bash evaluates as arithmetic, around a substitution it runs.
        {"echo 'a[$(" + pwn + ")]'; echo ${HOME:_}", "echo 'a[$(touch x)]'"},
        {"echo 'a[$(" + pwn + ")]'; echo ${PATH[_]}", ""},
        {"echo 'a[$(" + pwn + ")]'; echo $[_]", ""},
        {"echo 'a[$(" + pwn + ")]'; echo ${@:_}", ""},
        {"echo $((1+2))", "echo 3"},
        // Process substitution inside a parameter expansion, and other expansions.
        {"echo ${x:=<(" + pwn + ")}", ""},
        {"echo ${x-<(" + pwn + ")}", ""},
        {"echo ${x:->(" + pwn + ")}", ""},
        {"echo $HOME", "echo ~"},
        {"echo $'\\x41'", ""},
        {"ls ~root", "ls ~/"},
        {"echo a=~/x", ""},
        {"X=1 ls", "ls"},
        {"cat <<< x", "cat a.txt"},
        // A pattern or brace that fills a writing position or becomes an option.
        {"uniq ../victim/*", "uniq a.txt"},
        {"uniq {/etc/hostname,../victim/notes.txt}", ""},
        {"file {-C,-m,mg}", ""},
        {"sort {a.txt,--output=../victim/notes.txt}", "sort a.txt"},
        {"cat *.txt", "cat a.txt b.txt"},
        {"cat {-n.txt,a.txt}", ""},
        {"ls {1..3}", ""},
        // Options and programs that write, change times, or start a shell.
        {"tar -t -M -f a1.tar < a.txt", ""},
        {"tar -tf host:a.tar", ""},
        {"unzip -l -T archive.zip", ""},
        {"file -p a.txt", ""},
        {"sort -o ../victim/notes.txt a.txt", ""},
        {"sort -T ../victim a.txt", ""},
        {"uniq a.txt ../victim/notes.txt", ""},
        {"find . -delete", "find . -name '*.txt'"},
        {"find . -fprint ../victim/notes.txt", ""},
        {"sed -n '1w ../victim/notes.txt' a.txt", "sed -n 1p a.txt"},
        {"sed -n 's/a/b/p' a.txt", ""},
        {"sed 1p a.txt", ""},
        {"date 0101", "date +%F"},
        {"hostname x", "hostname", "hostname"},
        // tree takes a cluster's values from the next words: -o writes the second.
        {"tree -Lo 1 ../victim/notes.txt", "tree -La 1 .", "tree"},
        {"tree -aLo 1 ../victim/notes.txt", "", "tree"},
        {"tree -HR x -L 1 ..", "", "tree"},
        {"diff -l a.txt b.txt", "diff a.txt a.txt"},
        {"awk 'BEGIN { x = getline / 2 ; \"" + pwn + "\" | getline ; y = 4 / 2 }'", ""},
        {"env", ""},
        {"less a.txt", ""},
        {"gzip -c a.txt", ""},
        // Command words that name another place than they seem to.
        {"/proc/self/cwd/usr/bin/ls", "ls"},
        {"/proc/thread-self/cwd/usr/bin/ls", ""},
        {"/proc/self/root/usr/bin/ls", ""},
        {"/usr/bin/ls", ""},
        {"/dev/fd/3", ""},
        // Joins, groups and redirections other than the plain ones.
        {"ls &", "ls; ls"},
        {"(ls)", "ls || ls"},
        {"{ ls; }", "ls && ls"},
        {"f() { ls; }; f", ""},
        {"for f in a; do ls; done", ""},
        {"if ls; then ls; fi", ""},
        {"cat a.txt |& cat", "cat a.txt | cat"},
        {"ls > ../victim/notes.txt", "ls > /dev/null 2>&1"},
        {"ls >> /dev/null", "ls 2>/dev/null"},
        {"cat 3< a.txt", "cat < a.txt"},
    });
}

// A loopback listener that counts the connections made to it, accepted or not.
class LoopbackListener {
public:
    LoopbackListener() {
        sockaddr_in where{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t size = sizeof where;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&where), size), 0);
        EXPECT_EQ(::listen(fd_, 16), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size);
        port_ = ntohs(where.sin_port);
    }
    ~LoopbackListener() { ::close(fd_); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::string port() const { return std::to_string(port_); }
    int connections() const {
        int count = 0;
        for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;
             ++count)
            ::close(client);
        return count;
    }

private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    std::uint16_t port_ = 0;
};

// bash opens "/dev/tcp/HOST/PORT" and "/dev/udp/HOST/PORT", as written, as
// sockets: a read from one asks however it is quoted or numbered. A path
// bash opens as a file (spelled otherwise) is read as one.
TEST_P(PlainFallback, AReadFromASocketPathAsks) {
    const LoopbackListener listener;
    const std::string port = listener.port();
    for (const std::string& line :
         {"cat < /dev/tcp/127.0.0.1/" + port, "cat 0</dev/tcp/localhost/" + port,
          "cat <\"/dev/tcp/127.0.0.1/0" + port + "\"", "head -c 1 <'/dev/tcp/127.0.0.1/+" + port + "'",
          "cat </dev/tcp/127.0.0.1/" + port + "/x", "cat </dev/udp/127.0.0.1/" + port,
          "ping -c 1 127.0.0.1 </dev/tcp/127.0.0.1/" + port})
        check({{line, Outcome::Asks}});
    check({{"cat <//dev/tcp/127.0.0.1/" + port, Outcome::Runs},
           {"cat </dev/./tcp/127.0.0.1/" + port, Outcome::Runs},
           {"cat < a.txt", Outcome::Runs}});
    EXPECT_EQ(listener.connections(), 0);
    // The listener is one bash connects to.
    const auto connected = core::process::run({"bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/" + port});
    ASSERT_TRUE(connected && connected->success());
    EXPECT_EQ(listener.connections(), 1);
}

TEST_P(PlainFallback, OrdinaryReadingRunsUnasked) {
    boundary_write(workspace / "src/main.c", "int main(){}\n");
    for (const char* line :
         {"ls -la", "dir -la", "cat a.txt | sort | uniq -c", "grep -rn a .", "head -n 5 a.txt", "wc -l *.txt",
          "find . -name '*.c'", "stat a.txt", "du -sh .", "diff a.txt a.txt", "uname -a", "sed -n 1,5p a.txt",
          "sed -n 2~2p a.txt", "sed -n '0~3p' a.txt", "git --version"})
        check({{line, Outcome::Runs}});
    if (terminal_test::installed("tree")) check({{"tree -aL 2 src", Outcome::Runs}});
}

// A user's own entry lets what it alone allows run on plain words; the
// shells, interpreters, debuggers and editors still ask.
TEST_P(PlainFallback, AUsersOwnEntryIsHeldToPlainWords) {
    permissions::get_permissions_mut()->allowlist.push_back(permissions::AllowlistEntry::make("*"));
    check({{"base64 a.txt", Outcome::Runs},
           {"base64 $HOME/a.txt", Outcome::Asks},
           {"base64 *.txt", Outcome::Asks},
           {"perl -e 1", Outcome::Asks},
           {"dash -c ls", Outcome::Asks},
           {"vi a.txt", Outcome::Asks},
           {"tar -tf a.tar", Outcome::Asks}});
}

INSTANTIATE_TEST_SUITE_P(Modes, PlainFallback, testing::ValuesIn(terminal_test::kUnconfinedModes),
                         terminal_test::mode_label);

}  // namespace
}  // namespace engine::terminal::executor
