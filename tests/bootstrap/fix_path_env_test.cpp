#include "bootstrap/fix_path_env.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace bootstrap::fix_path_env {
namespace {

using namespace std::chrono_literals;

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A login shell played by a script: it gets "-ilc" and the command, and runs the
// command with /bin/sh after whatever its "profile" does.
class LoginShell : public ::testing::Test {
protected:
    std::string fake_shell(const std::string& profile) {
        auto path = dir.write("shell-" + std::to_string(++count), "#!/bin/sh\n" + profile + "\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        env.set("SHELL", path.string());
        return path.string();
    }

    test_support::TempDir dir;
    // The import sets whatever the shell prints (PWD, say): all is put back.
    test_support::ScopedEnvironment environment{test_support::EnvironmentSlot{}.installed()};
    test_support::ScopedEnv env{{"SHELL", std::nullopt},
                                {"VESTREL_T_GREETING", std::nullopt},
                                {"VESTREL_T_COLOUR", std::nullopt},
                                {"VESTREL_T_EQ", std::nullopt},
                                {"VESTREL_T_MULTI", std::nullopt},
                                {"VESTREL_T_EMPTY", std::nullopt},
                                {"VESTREL_T_KEEP", "kept"}};
    int count = 0;
};

const std::string kRunCommand = "[ \"$1\" = -ilc ] || exit 9\nexec /bin/sh -c \"$2\"";

TEST_F(LoginShell, ImportsEveryVariableTheShellPrints) {
    struct Case {
        std::string name;
        std::string profile;
        std::string variable;
        std::string expected;
    };
    const Case cases[] = {
        {"greeting before the delimiter is discarded", "echo 'Welcome back!'\nexport VESTREL_T_GREETING=hi",
         "VESTREL_T_GREETING", "hi"},
        {"value with '=' keeps everything after the first", "export VESTREL_T_EQ='a=b==c'", "VESTREL_T_EQ",
         "a=b==c"},
        {"empty value", "export VESTREL_T_EMPTY=", "VESTREL_T_EMPTY", ""},
        {"multi-line value stays one value", "export VESTREL_T_MULTI=\"first\nsecond\"", "VESTREL_T_MULTI",
         "first\nsecond"},
        {"the profile's PATH replaces ours", "export PATH=/opt/profile/bin:/usr/bin:/bin", "PATH",
         "/opt/profile/bin:/usr/bin:/bin"},
        {"the shell is told not to update itself", "", "DISABLE_AUTO_UPDATE", "true"},
    };
    for (const auto& c : cases) {
        fake_shell(c.profile + "\n" + kRunCommand);
        auto result = fix_all_vars(5s);
        ASSERT_TRUE(result) << c.name << ": " << result.error().debug_text();
        EXPECT_EQ(env_value(c.variable.c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(env_value("VESTREL_T_KEEP"), "kept") << "variables the shell does not print keep their values";
}

TEST_F(LoginShell, ColourCodesAroundTheEntriesAreRemoved) {
    // A profile hook that colours everything the command prints.
    fake_shell(
        "export VESTREL_T_COLOUR=green\nprintf '\\033[1;32m'\n/bin/sh -c \"$2\" | sed "
        "\"s/VESTREL_T_COLOUR/$(printf '\\033[0m')VESTREL_T_COLOUR/\"\nprintf '\\033]0;title\\007'");
    auto result = fix_all_vars(5s);
    ASSERT_TRUE(result) << result.error().debug_text();
    EXPECT_EQ(env_value("VESTREL_T_COLOUR"), "green");
}

TEST_F(LoginShell, LineFeedInAValueCannotSetAnotherVariable) {
    auto before = env_value("PATH");
    fake_shell("export VESTREL_T_MULTI=\"harmless\nPATH=/evil\"\n" + kRunCommand);
    auto result = fix_all_vars(5s);
    ASSERT_TRUE(result) << result.error().debug_text();
    EXPECT_EQ(env_value("PATH"), before);
    EXPECT_EQ(env_value("VESTREL_T_MULTI"), "harmless\nPATH=/evil");
}

TEST_F(LoginShell, FailuresCarryWhatTheShellSaid) {
    struct Case {
        std::string name;
        std::string profile;
        Error::Kind kind;
        std::string debug_text;
    };
    const Case cases[] = {
        {"profile fails", "echo 'zshrc:12: command not found: brew' >&2\nexit 1", Error::Kind::EchoFailed,
         R"(EchoFailed("zshrc:12: command not found: brew\n"))"},
        {"no delimiter in the output", "echo 'just talk'", Error::Kind::InvalidOutput,
         R"(InvalidOutput("just talk\n"))"},
    };
    for (const auto& c : cases) {
        fake_shell(c.profile);
        auto result = fix_all_vars(5s);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), c.kind) << c.name;
        EXPECT_EQ(result.error().debug_text(), c.debug_text) << c.name;
    }
}

// The process id a profile wrote into `file`; the job is ended with its group
// when the test is done.
class ProfileJob {
public:
    explicit ProfileJob(std::filesystem::path file) : file_(std::move(file)) {}
    ~ProfileJob() {
        if (auto id = pid(); id > 0 && ::getpgid(id) > 0) ::kill(-::getpgid(id), SIGKILL);
    }
    pid_t pid() const {
        const auto text = test_support::read_file(file_);
        return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
    }
    bool alive() const { return pid() > 0 && ::kill(pid(), 0) == 0; }

private:
    std::filesystem::path file_;
};

TEST_F(LoginShell, HungProfileEndsWithinTheTimeLimitAndOnlyTheShellIsEnded) {
    ProfileJob job(dir / "job");
    fake_shell("sleep 60 &\necho $! > '" + (dir / "job").string() + "'\nexec sleep 60");
    auto started = std::chrono::steady_clock::now();
    auto result = fix_all_vars(300ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), Error::Kind::TimedOut);
    EXPECT_EQ(result.error().debug_text(), R"(TimedOut("the shell did not answer within 300 ms"))");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_TRUE(job.alive()) << "what the profile started is not the import's to end";
}

// A shell that printed its whole environment and then hangs on its way out
// (an EXIT trap, a slow logout file) is ended; what it printed is imported.
TEST_F(LoginShell, ShellThatHangsAfterPrintingTheEnvironmentKeepsWhatItPrinted) {
    fake_shell("trap 'exec sleep 60' EXIT\nexport VESTREL_T_GREETING=printed\n/bin/sh -c \"$2\"");
    auto result = fix_all_vars(300ms);
    ASSERT_TRUE(result) << result.error().debug_text();
    EXPECT_EQ(result->warning,
              "the shell did not end within 300 ms after printing it (an EXIT trap or a logout "
              "file still running) and was ended");
    EXPECT_EQ(env_value("VESTREL_T_GREETING"), "printed");

    fake_shell("export VESTREL_T_MULTI=half\n" + kRunCommand);
    result = fix_all_vars(5s);
    ASSERT_TRUE(result) << result.error().debug_text();
    EXPECT_EQ(result->warning, std::nullopt) << "a shell that ends in time has nothing to warn of";
}

// A job the profile leaves in the background keeps the output open; the
// environment is read as soon as the closing delimiter has arrived.
TEST_F(LoginShell, BackgroundJobHoldingTheOutputDoesNotHoldUpTheImport) {
    ProfileJob job(dir / "job");
    fake_shell("sleep 60 &\necho $! > '" + (dir / "job").string() +
               "'\nexport VESTREL_T_GREETING=from-profile\n" + kRunCommand);
    auto result = fix_all_vars(30s);
    ASSERT_TRUE(result) << result.error().debug_text();
    EXPECT_EQ(env_value("VESTREL_T_GREETING"), "from-profile");
    EXPECT_TRUE(job.alive());
}

TEST_F(LoginShell, MissingShellProgramIsAShellError) {
    env.set("SHELL", (dir / "no-such-shell").string());
    auto result = fix_all_vars(5s);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), Error::Kind::Shell);
    EXPECT_EQ(result.error().debug_text(), R"(Shell("No such file or directory"))");
}

TEST(DefaultShell, ShellVariableFirstThenThePasswordDatabase) {
    {
        test_support::ScopedEnv env{{"SHELL", "/usr/bin/fish"}};
        EXPECT_EQ(default_shell(), "/usr/bin/fish");
    }
    test_support::ScopedEnv env{{"SHELL", std::nullopt}};
    auto shell = default_shell();
    EXPECT_FALSE(shell.empty());
    EXPECT_EQ(shell.front(), '/');
}

TEST(ParseEnvOutput, SplitsEntriesAtNulBytesBetweenTheDelimiters) {
    using namespace std::string_literals;
    struct Case {
        std::string name;
        std::string output;
        std::vector<std::pair<std::string, std::string>> vars;
    };
    const std::string d(kDelimiter);
    const Case cases[] = {
        {"plain", "hello\n" + d + "A=1\0B=x=y\0"s + d, {{"A", "1"}, {"B", "x=y"}}},
        {"only one delimiter", d + "A=1\0"s, {{"A", "1"}}},
        {"entry without '=' or name skipped", d + "noequals\0=v\0C=\0"s + d, {{"C", ""}}},
        {"trailing carriage return kept", d + "A=1\r\0"s + d, {{"A", "1\r"}}},
        {"escape sequences removed",
         d + "\x1b[32mA=\x1b[1mgr\x1b[0meen\0\x1b]0;t\aB=2\0"s + d,
         {{"A", "green"}, {"B", "2"}}},
        {"cut escape sequences keep the entry boundary",
         d + "A=1\x1b[\0B=2\x1b\0C=3\x1b]x\0"s + d,
         {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"invalid UTF-8 replaced", d + "A=\xff\0"s + d, {{"A", "\xef\xbf\xbd"}}},
    };
    for (const auto& c : cases) {
        auto vars = parse_env_output(c.output);
        ASSERT_TRUE(vars) << c.name;
        EXPECT_EQ(*vars, c.vars) << c.name;
    }
}

}  // namespace
}  // namespace bootstrap::fix_path_env
