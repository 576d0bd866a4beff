// The command gate, end to end: the real policy in a temporary home folder, real
// children, and the page played by a responder that answers through the command
// registry. A row "asks" when a question reached the page (the responder then
// refuses it), "runs" when the command ran without one.
#include "engine/terminal/executor/gate.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>

#include "engine/automation_agent_engine/approval_watcher.hpp"
#include "engine/terminal/approval_responder.hpp"
#include "engine/terminal/executor/approvals.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/gate_rows.hpp"
#include "engine/terminal/permissions/argument_forms.hpp"
#include "engine/terminal/permissions/permissions_file.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/workspace.hpp"
#include "engine/terminal/terminal_world.hpp"
#include "support/manual_clock.hpp"
#include "support/policy_file.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::executor {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using permissions::AskMode;
using permissions::TerminalSecurityMode;
using terminal_test::ApprovalResponder;
using terminal_test::TerminalWorld;

using terminal_test::GateRows;
using terminal_test::Outcome;
using Row = terminal_test::GateRow;

std::string name(Outcome o) { return terminal_test::outcome_name(o); }

// `groups` brace groups of `alternatives` each: "{a,a,...}{a,a,...}...".
std::string brace_groups(int groups, int alternatives) {
    std::string group = "{a";
    for (int i = 1; i < alternatives; ++i) group += ",a";
    group += '}';
    std::string word;
    for (int i = 0; i < groups; ++i) word += group;
    return word;
}

class Gate : public GateRows {
protected:
    void SetUp() override {
        auto workspace = permissions::workspace_folder();
        ASSERT_TRUE(workspace);
        // A program called ls that is not the ls on the search path.
        std::ofstream(*workspace / "ls") << "#!/bin/sh\necho impostor\n";
        std::filesystem::permissions(*workspace / "ls", std::filesystem::perms::owner_all);
    }
};

TEST_F(Gate, EverySimpleCommandIsJudgedOnItsOwn) {
    check({
        // Lists and pipelines
        {"ls && pwd", Outcome::Runs},
        {"ls && python3 evil.py", Outcome::Asks, "python3 evil.py"},
        {"ls | sort", Outcome::Runs},
        {"ls | sh", Outcome::Asks, "sh"},
        {"ls; true", Outcome::Asks, "true"},
        {"ls\npwd", Outcome::Runs},
        // cd is a command like any other
        {"cd /tmp && ls", Outcome::Runs},
        {"cd /tmp; ls", Outcome::Runs},
        {"cd ~ && ls", Outcome::Runs},
        {"cd $HOME && ls", Outcome::Runs},
        {"cd $VESTREL_UNSET_FOLDER && ls", Outcome::Asks, "cd $VESTREL_UNSET_FOLDER"},
        // Each cd may double the folders a line may be in: only so many are followed
        {"cd a; cd b; cd c; cd d; cd e; cd f; cd g; ls", Outcome::Asks, "cd g"},
        // Brace groups multiply the paths a word names: the line pays for all of them
        {"rm -f {a,b}{c,d}{e,f}{g,h}{i,j}.txt", Outcome::Runs},
        {"rm -f " + brace_groups(4, 24), Outcome::Asks},
        {"rm -f {a,b}.txt", Outcome::Runs},
        // Command and process substitution
        {"echo $(whoami)", Outcome::Asks},
        {"echo '$(whoami)'", Outcome::Runs},
        {"echo `id`", Outcome::Asks},
        {"echo \"`id`\"", Outcome::Asks},
        {"echo '`id`'", Outcome::Runs},
        {"diff <(ls) <(pwd)", Outcome::Asks},
        {"echo '<(ls)'", Outcome::Runs},
        // Builtins that run text or change what later words mean
        {"eval ls", Outcome::Asks, "eval ls"},
        {"source ./x.sh", Outcome::Asks},
        {". ./x.sh", Outcome::Asks},
        {"exec ls", Outcome::Asks},
        {"command ls", Outcome::Asks},
        {"set -k; ls PATH=/tmp", Outcome::Asks, "set -k"},
        {"unset PATH; ls", Outcome::Asks, "unset PATH"},
        {"echo eval", Outcome::Runs},
        // Compound commands, subshells, function definitions
        {"if true; then ls; fi", Outcome::Asks},
        {"for f in a; do ls; done", Outcome::Asks},
        {"(ls)", Outcome::Asks},
        {"{ ls; }", Outcome::Asks},
        {"f() { ls; }; f", Outcome::Asks},
        {"echo 'if (x) { }'", Outcome::Runs},
        // Here-documents; reading a file is no write
        {"cat <<EOF\nx\nEOF", Outcome::Asks},
        {"cat <<< x", Outcome::Asks},
        {"cat < input.txt", Outcome::Runs},
        {"echo '<<EOF'", Outcome::Runs},
        // Assignments
        {"FOO=1 ls", Outcome::Asks},
        {"PATH=/tmp ls", Outcome::Asks},
        {"ls FOO=1", Outcome::Runs},
        // Text bash could not parse
        {"ls &&", Outcome::Asks},
        {"ls ;; pwd", Outcome::Asks},
        {"&& ls", Outcome::Asks},
        {"", Outcome::Asks},
        // Command words: a value the gate needs, and the file the word runs
        {"$HOME/ls", Outcome::Asks},
        {"l*", Outcome::Asks},
        {"ls *.txt", Outcome::Runs},
        {"ls $HOME", Outcome::Runs},
        {"/usr/bin/ls", Outcome::Runs},
        {"./ls", Outcome::Asks, "./ls"},
        // Shells, interpreters, package and build runners, coding agents
        {"python3 -c 1", Outcome::Asks},
        {"bash -c ls", Outcome::Asks},
        {"npm test", Outcome::Asks},
        {"make", Outcome::Asks},
        {"claude -p hi", Outcome::Asks},
        {"git status", Outcome::Runs},
        // Redirections write inside the workspace folder only; a cd cannot widen it
        {"echo hi > out.txt", Outcome::Runs},
        {"ls > /dev/null 2>&1", Outcome::Runs},
        {"ls 2>&1 >&2", Outcome::Runs},
        {"echo hi > /tmp/vestrel-gate-test.txt", Outcome::Asks},
        {"echo hi > ../escape.txt", Outcome::Asks},
        {"cd /tmp && echo hi > out.txt", Outcome::Asks},
        {"echo hi > $VESTREL_UNSET_OUT", Outcome::Asks},
        {"echo hi &> ~/x.txt", Outcome::Asks},
        {"echo hi >&/tmp/vestrel-gate-test.txt", Outcome::Asks},
        // The blocklist refuses the whole text
        {"ls && rm -rf ~", Outcome::Refused},
        {"rm -rf ./build", Outcome::Runs},
    });
    EXPECT_FALSE(std::filesystem::exists(world.home.path() / "escape.txt"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/vestrel-gate-test.txt"));
}

TEST_F(Gate, ArgumentFormsAskEvenWhenTheAllowlistIsWaived) {
    permissions::get_permissions_mut()->allowlist = {permissions::AllowlistEntry::make("*")};
    struct FormRow {
        std::string command;
        std::string form;
    };
    const std::vector<FormRow> rows = {
        {"find . -exec ls '{}' \\;", "find -exec"},
        {"find . -execdir ls '{}' \\;", "find -execdir"},
        {"find . -ok ls '{}' \\;", "find -ok"},
        {"find . -okdir ls '{}' \\;", "find -okdir"},
        {"find . -fprint out.txt", "find -fprint"},
        {"find . -fprint0 out.txt", "find -fprint0"},
        {"find . -fprintf out.txt %p", "find -fprintf"},
        {"find . -fls out.txt", "find -fls"},
        {"ls | xargs echo", "xargs"},
        {"env -S 'ls -l'", "env -S"},
        {"env --split-string='ls -l'", "env --split-string"},
        {"env ls", "env with a program"},
        {"awk 'BEGIN { system(\"ls\") }'", "awk system"},
        {"awk '{ print | \"cat\" }' f.txt",
         "awk with an output redirection or a pipe, or a program it cannot read"},
        {"awk '{ print > \"out\" }' f.txt",
         "awk with an output redirection or a pipe, or a program it cannot read"},
        {"awk '@load \"x\"'", "awk @load"},
        {"awk -f prog.awk f.txt", "awk -f"},
        {"awk --file=prog.awk f.txt", "awk --file"},
        {"awk -E prog.awk", "awk -E"},
        {"awk --exec=prog.awk", "awk --exec"},
        {"awk -l ext '{ print }'", "awk -l"},
        {"awk --load=ext '{ print }'", "awk --load"},
        {"awk -i inc.awk '{ print }'", "awk -i"},
        {"awk --include=inc.awk '{ print }'", "awk --include"},
        {"awk -o out.awk '{ print }'", "awk -o"},
        {"awk --pretty-print=out.awk '{ print }'", "awk --pretty-print"},
        {"awk -dvars.txt '{ print }'", "awk -d"},
        {"awk --dump-variables=vars.txt '{ print }'", "awk --dump-variables"},
        {"awk -p '{ print }'", "awk -p"},
        {"awk --profile=prof.txt '{ print }'", "awk --profile"},
        {"awk -W exec prog.awk", "awk -W"},
        {"awk -bf prog.awk f.txt", "awk -f"},
        {"sed 's/a/b/e' f.txt", "sed with e, w or W, or a script file"},
        {"sed -f script.sed f.txt", "sed -f"},
        {"sed --file=script.sed f.txt", "sed --file"},
        {"git -c core.pager=cat log", "git -c"},
        {"git --config-env=core.pager=P log", "git --config-env"},
        {"git --exec-path=/tmp log", "git --exec-path"},
        {"git diff --output=/tmp/x", "git --output"},
        {"git fetch --upload-pack=x origin", "git --upload-pack"},
        {"git push --receive-pack=x origin", "git --receive-pack"},
        {"git push --exec=x origin", "git --exec"},
        {"git init --template=/tmp/t", "git --template"},
        {"git difftool --extcmd=x", "git --extcmd"},
        {"git clone -u x repo", "git clone -u"},
        {"git fetch -u x origin", "git fetch -u"},
        {"git pull -u x origin", "git pull -u"},
        {"git ls-remote -u x origin", "git ls-remote -u"},
        {"git rebase -x ls main", "git rebase -x"},
        {"git difftool -x ls", "git difftool -x"},
        {"git config core.pager cat", "git config"},
        {"git filter-branch --tree-filter ls", "git filter-branch"},
        {"git grep -Ovi x", "git grep -O"},
        {"git grep --open-files-in-pager=vi x", "git grep --open-files-in-pager"},
        {"git maintenance start", "git maintenance"},
        {"git submodule foreach ls", "git submodule foreach"},
        {"git bisect run ls", "git bisect run"},
        {"rg --pre ./x pattern", "rg --pre"},
        {"fd -x ls", "fd -x"},
        {"fd -X ls", "fd -X"},
        {"fd --exec ls", "fd --exec"},
        {"fd --exec-batch ls", "fd --exec-batch"},
        {"tar --to-command=cat -xf a.tar", "tar --to-command"},
        {"tar --use-compress-program=x -cf a.tar f", "tar --use-compress-program"},
        {"tar --checkpoint-action=exec=x -cf a.tar f", "tar --checkpoint-action"},
        {"tar --info-script=x -cf a.tar f", "tar --info-script"},
        {"tar --new-volume-script=x -cf a.tar f", "tar --new-volume-script"},
        {"tar --rsh-command=x -cf a.tar f", "tar --rsh-command"},
        {"tar --rmt-command=x -cf a.tar f", "tar --rmt-command"},
        {"tar -I x -cf a.tar f", "tar -I"},
        {"tar -F x -cf a.tar f", "tar -F"},
        {"tar cIf x a.tar f", "tar -I"},
        {"tar -cf a.tar -T list.txt", "tar -T"},
        {"tar --files-from=list.txt -cf a.tar", "tar --files-from"},
        {"less -k keys f.txt", "less -k"},
        {"less --lesskey-file=keys f.txt", "less --lesskey-file"},
        {"less --lesskey-src=keys f.txt", "less --lesskey-src"},
        {"less --lesskey-content=x f.txt", "less --lesskey-content"},
        {"sort --compress-program=x f.txt", "sort --compress-program"},
        {"zip -TT x a.zip f", "zip -TT"},
        {"zip --unzip-command=x a.zip f", "zip --unzip-command"},
        {"rsync -avze ssh a host:b", "rsync -e"},
        {"rsync --rsh=ssh a host:b", "rsync --rsh"},
        {"rsync --rsync-path=x a host:b", "rsync --rsync-path"},
        {"install -s --strip-program=x a b", "install --strip-program"},
        {"git clone --config=filter.x.smudge=y repo", "git clone --config"},
        {"printf -v PATH x", "printf -v"},
        {"split --filter='cat > /tmp/x' f.txt", "split --filter"},
        {"sqlite3 db.sqlite '.shell ls'",
         "sqlite3 with commands that run programs or write files, or from its input"},
    };
    std::set<std::string> covered;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.command);
        auto commands = permissions::split_simple_commands(row.command);
        ASSERT_TRUE(commands) << commands.error();
        const auto& words = commands->back().words;
        const std::vector<permissions::ShellWord> args(words.begin() + 1, words.end());
        EXPECT_EQ(permissions::asking_argument(words.front().value, args).value_or("none"), row.form);
        EXPECT_EQ(name(outcome_of(row.command)), "asks");
        covered.insert(row.form);
    }
    EXPECT_EQ(covered.size(), permissions::argument_forms().size()) << "every row of the table is shown";

    // Neighbours without those forms run; a value a table program gets at run time asks.
    check({
        {"find . -name '*.txt'", Outcome::Runs},
        {"find . -name *.txt", Outcome::Asks},
        {"find $HOME -name x", Outcome::Runs},
        {"find $VESTREL_UNSET_FOLDER -name x", Outcome::Asks},
        {"env FOO=1", Outcome::Runs},
        {"awk '{ print $1 }' f.txt", Outcome::Runs},
        {"sed -n 's/a/b/p' f.txt", Outcome::Runs},
        {"sed -e 's/we/x/g' f.txt", Outcome::Runs},
        // sed's e command in every way of giving the script; the same without it runs
        {"sed ':a;1e ls' f.txt", Outcome::Asks},
        {"sed ':a;1p' f.txt", Outcome::Runs},
        {"sed -ne '1e ls' -e p f.txt", Outcome::Asks},
        {"sed -ne '1p' -e p f.txt", Outcome::Runs},
        {"sed -n -e1e\\ ls f.txt", Outcome::Asks},
        {"sed --expr='1e ls' f.txt", Outcome::Asks},
        {"sed --expr='1p' f.txt", Outcome::Runs},
        {"sed --expression '$e ls' f.txt", Outcome::Asks},
        {"sed -n -- '1e ls' f.txt", Outcome::Asks},
        {"sed -e 'b end' -e '1e ls' -e ':end' f.txt", Outcome::Asks},
        {"sed -e 'a\\' -e '1e ls' f.txt", Outcome::Runs},
        {"sed -nf script.sed f.txt", Outcome::Asks},
        {"sed --fi=script.sed f.txt", Outcome::Asks},
        {"sed -s -i.bak -e 's/a/b/' f.txt", Outcome::Runs},
        {"awk -vW=1 -F, '{ print W }' f.txt", Outcome::Runs},
        {"less -Pk -V", Outcome::Runs},
        {"git add -u", Outcome::Runs},
        {"sort -k2 f.txt", Outcome::Runs},
        {"sort -o out f.txt", Outcome::Runs},
        {"sort --output=out f.txt", Outcome::Runs},
        {"find . -name out -delete", Outcome::Runs},
        {"printf '%s' x", Outcome::Runs},
        {"true", Outcome::Runs},
        {"python3 -c 1", Outcome::Asks},
    });
}

TEST_F(Gate, QuotesMustBalanceBeforeAnythingElse) {
    ExecutionResult result;
    EXPECT_EQ(name(outcome_of("echo it's", &result)), "refused");
    EXPECT_EQ(
        result.error,
        "Shell parse error: unmatched single quote opened near column 8 (probably a stray apostrophe in the "
        "data).\nInlined long prompts (`claude -p '...'`, etc.) break when the prompt body contains a "
        "matching "
        "quote.\nFix: write the prompt to a file first, then read it with $(cat ...):\n1. "
        "WRITE_FILE:/tmp/prompt.txt\n<full prompt body, any quotes/newlines OK>\nWRITE_FILE_END || Writing "
        "prompt to file\n2. TERMINAL_RUN:claude -p \"$(cat /tmp/prompt.txt)\" || Running claude on the "
        "prompt\nThis avoids ALL escaping issues.");
    EXPECT_EQ(unbalanced_quotes("echo \"abc"),
              "unmatched double quote opened near column 6 (probably a literal \" inside the prompt body)");
    EXPECT_EQ(unbalanced_quotes("é 'x"),
              "unmatched single quote opened near column 3 (probably a stray apostrophe "
              "in the data)");
    check({
        {"echo \"it's\"", Outcome::Runs},
        {"echo \\\"x", Outcome::Runs},
        {"echo 'a\\' b", Outcome::Runs},
    });
}

// The shell runs the text up to a NUL byte only: the gate would judge what does not run.
TEST_F(Gate, ATextHoldingANulByteIsRefusedInEveryMode) {
    using namespace std::string_literals;
    const auto marker = world.home.path() / "after-nul";
    const std::string command = "ls\0; touch "s + marker.string();
    for (auto mode : {TerminalSecurityMode::Allowlist, TerminalSecurityMode::Full}) {
        set_mode(mode);
        ExecutionResult result;
        EXPECT_EQ(name(outcome_of(command, &result)), "refused");
        EXPECT_EQ(result.error, "Command refused: it holds a NUL byte, and the shell would run only the text before it");
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(Gate, SecurityModes) {
    ExecutionResult result;
    set_mode(TerminalSecurityMode::Deny);
    EXPECT_EQ(name(outcome_of("ls", &result)), "refused");
    EXPECT_EQ(result.error, "Command 'ls' is not in the allowlist. Security mode: Deny");
    // A leading cd names the command after it.
    outcome_of("cd sub && touch x", &result);
    EXPECT_EQ(result.error, "Command 'touch' is not in the allowlist. Security mode: Deny");

    set_mode(TerminalSecurityMode::Allowlist, AskMode::Off);
    EXPECT_EQ(name(outcome_of("true", &result)), "refused");
    EXPECT_EQ(result.error, "Command 'true' is not in the allowlist. Security mode: Allowlist");
    EXPECT_EQ(name(outcome_of("python3 -c 1", &result)), "refused");
    EXPECT_EQ(result.error,
              "Command 'python3' needs approval (python3 runs other programs), and asking is off. Security "
              "mode: Allowlist");
    EXPECT_EQ(name(outcome_of("ls")), "runs");

    set_mode(TerminalSecurityMode::AskAll);
    EXPECT_EQ(name(outcome_of("ls")), "asks");

    // Full: everything that is not blocked runs, as the user chose.
    set_mode(TerminalSecurityMode::Full);
    const auto outside = world.home.path() / "outside.txt";
    check({{"true", Outcome::Runs},
           {"python3 -c 1", Outcome::Runs},
           {"echo x > " + outside.string(), Outcome::Runs},
           {"echo $(true)", Outcome::Runs},
           {"rm -r -f ~", Outcome::Refused},
           {"bash -c 'rm -fr ~'", Outcome::Refused},
           {"env rm -rf ~", Outcome::Refused},
           {"nice -n 5 timeout 60 rm --recursive --force ~", Outcome::Refused},
           {"echo | xargs rm -rf ~", Outcome::Refused}});
    outcome_of("rm -r -f ~", &result);
    EXPECT_EQ(result.error, "Command 'rm' is blocked for safety reasons");
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(world.home.path())) << "the blocked command did not run";
}

TEST_F(Gate, AllowedRunsCountTheirAllowlistEntries) {
    ASSERT_EQ(name(outcome_of("ls | sort")), "runs");
    auto policy = permissions::get_permissions();
    for (const auto& entry : policy->allowlist) {
        if (entry.pattern != "ls" && entry.pattern != "sort") continue;
        EXPECT_EQ(entry.use_count, 1u) << entry.pattern;
        EXPECT_TRUE(entry.last_used) << entry.pattern;
    }
}

TEST_F(Gate, AnApprovalCoversTheExactTextOnceForTheSessionOrAlways) {
    // Once: the same text asks again next time.
    responder.answer = ApprovalResponder::always("allow");
    ExecutionResult result;
    EXPECT_EQ(name(outcome_of("true", &result)), "asks");
    EXPECT_FALSE(result.denied) << "allowed once, it ran";
    EXPECT_EQ(result.exit_code, 0);
    responder.answer = ApprovalResponder::always("deny");
    EXPECT_EQ(name(outcome_of("true")), "asks");

    // For the session: the same text runs without asking, until a reload.
    responder.answer = ApprovalResponder::always("Allow_Session");
    EXPECT_EQ(name(outcome_of("true && true")), "asks");
    responder.answer = ApprovalResponder::always("deny");
    EXPECT_EQ(name(outcome_of("true && true")), "runs");
    EXPECT_EQ(name(outcome_of("true &&  true")), "asks") << "another text";

    // Always: saved, read back after a reload, shown and removable.
    responder.answer = ApprovalResponder::always("allow", true);
    EXPECT_EQ(name(outcome_of("true; true")), "asks");
    responder.answer = ApprovalResponder::always("deny");
    world.reload_policy();
    EXPECT_EQ(name(outcome_of("true && true")), "asks") << "the session list is gone";
    EXPECT_EQ(name(outcome_of("true; true")), "runs");
    auto view = responder.app.call("get_terminal_permissions");
    ASSERT_TRUE(view.ok) << view.text;
    EXPECT_EQ(json::parse(view.text)["approved_commands"], json::array({"true; true"}));
    ASSERT_TRUE(responder.app.call("remove_terminal_allowlist", R"({"command": "true; true"})").ok);
    world.reload_policy();
    EXPECT_EQ(name(outcome_of("true; true")), "asks");
}

// Allowed always over a policy file it does not believe, the command runs this
// once and no entry is kept (nothing is written over the file), and the page's
// answer says why.
TEST_F(Gate, AnAlwaysOverAPolicyFileItDoesNotBelieveRunsOnceAndIsNotKept) {
    ASSERT_TRUE(test_support::save_policy(*permissions::get_permissions_mut()));
    const auto file = world.home.path() / ".vestrel" / "terminal-permissions.json";
    std::filesystem::permissions(file, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    const auto bytes = test_support::read_file(file);
    world.reload_policy();
    responder.answer = ApprovalResponder::never();
    auto running =
        std::async(std::launch::async, [&] { return execute_shown("true; true", {.timeout_secs = 30}); });
    const auto request = world.events.wait_for("terminal-approval-request");
    ASSERT_TRUE(request);
    const auto answer =
        responder.respond((*request)["request_id"], {.decision = "allow", .allow_always = true});
    const auto result = running.get();
    EXPECT_FALSE(result.denied) << "it ran this once";
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_TRUE(answer.ok) << answer.text;
    EXPECT_EQ(json::parse(answer.text), (json{{"not_kept", "the terminal policy file " + file.string() +
                                                               " is not trusted: others can write it"}}));
    EXPECT_TRUE(permissions::get_permissions()->approved_commands.empty());
    EXPECT_EQ(test_support::read_file(file), bytes);
    responder.answer = ApprovalResponder::always("deny");
    EXPECT_EQ(name(outcome_of("true; true")), "asks");
}

// The policy file's trust, checked again at every change and at every answer to
// keep: here the home folder is opened to others after the policy was loaded,
// or closed again while a question waits.
class PolicyTrust : public Gate {
protected:
    // A policy file of the defaults, saved and loaded while only the user can change the home folder.
    void fresh_policy() {
        open_home(false);
        std::filesystem::remove(file);
        world.reload_policy();
        ASSERT_TRUE(test_support::save_policy(*permissions::get_permissions_mut()));
        world.reload_policy();
        ASSERT_FALSE(permissions::get_permissions()->distrusted);
    }
    void open_home(bool to_others) const {
        std::filesystem::permissions(home, std::filesystem::perms::others_write,
                                     to_others ? std::filesystem::perm_options::add
                                               : std::filesystem::perm_options::remove);
    }
    // Starts `command`, which asks; `meanwhile` runs while the question waits, and the
    // question is then answered as the page does. The page's answer.
    commands_test::Answer answer_question(const std::string& command, const ApprovalResponder::Answer& reply,
                                          const std::function<void()>& meanwhile = [] {}) {
        responder.answer = ApprovalResponder::never();
        std::set<std::string> earlier;
        for (const auto& asked : world.events.named("terminal-approval-request"))
            earlier.insert(asked.payload["request_id"]);
        auto running =
            std::async(std::launch::async, [&] { return execute_shown(command, {.timeout_secs = 30}); });
        const auto request = world.events.wait_for("terminal-approval-request", [&](const json& asked) {
            return !earlier.contains(asked["request_id"]);
        });
        EXPECT_TRUE(request) << command << " asks";
        meanwhile();
        const auto answer = responder.respond(request ? (*request)["request_id"] : json(""), reply);
        const auto result = running.get();
        EXPECT_FALSE(result.denied) << "allowed, it ran: " << result.error.value_or("");
        return answer;
    }
    json view() {
        const auto answer = responder.app.call("get_terminal_permissions");
        EXPECT_TRUE(answer.ok) << answer.text;
        return answer.ok ? json::parse(answer.text) : json();
    }

    const std::filesystem::path home = world.home.path();
    const std::filesystem::path file = home / ".vestrel" / "terminal-permissions.json";
    const std::string why = "the terminal policy file " + file.string() + " is not trusted: others can change " +
                            home.string();
};

// Allowed always over a policy file that did not parse already at the first
// reading, the command runs this once, no entry is kept and nothing is written
// over the file (the defaults in memory are not saved there), and the page's
// answer says why.
TEST_F(PolicyTrust, AnAlwaysOverAPolicyFileThatNeverParsedRunsOnceAndIsNotKept) {
    fresh_policy();
    std::ofstream(file) << R"({"version": 1, "security_mode": "deny",)";
    const auto bytes = test_support::read_file(file);
    world.reload_policy();
    const auto answer = answer_question("true; true", {.decision = "allow", .allow_always = true});
    ASSERT_TRUE(answer.ok) << answer.text;
    const std::string not_kept = json::parse(answer.text).value("not_kept", "");
    EXPECT_TRUE(not_kept.starts_with("the terminal policy file " + file.string() + " does not parse ("))
        << answer.text;
    EXPECT_EQ(view()["approved_commands"], json::array());
    EXPECT_EQ(test_support::read_file(file), bytes);
}

// Lost after the load, the trust is found lost at the next change, which is then
// taken as under a file distrusted at load: what could widen what runs is
// refused, what narrows it is taken in memory, an Always runs once and is not
// kept, a This Session is kept for the session; nothing is written over the file.
TEST_F(PolicyTrust, TrustLostAfterTheLoadIsFoundAtTheNextChange) {
    const auto command = [this](std::string name, json args) {
        return [this, name, args] { return responder.app.call(name, args.dump()); };
    };
    const auto answered = [this](ApprovalResponder::Answer reply) {
        return [this, reply] { return answer_question("true; true", reply); };
    };
    const auto patterns_named = [](std::string pattern) {
        return [pattern](const json& view) {
            return json(std::ranges::count(view["allowlist"], json(pattern), [](const json& e) { return e["pattern"]; }));
        };
    };
    const auto field = [](std::string key) { return [key](const json& view) { return view[key]; }; };
    const std::string refused = "The terminal policy cannot be changed: " + why;
    struct Change {
        std::string name;
        std::function<commands_test::Answer()> make;
        bool ok;
        std::string answer;  // "null", the refusal, or the page's answer
        std::function<json(const json&)> read;
        json holds;  // what the policy then holds there
    };
    const Change changes[] = {
        {"widening: Full", command("set_terminal_security_mode", {{"mode", "full"}}), false, refused,
         field("security_mode"), "AskAll"},
        {"widening: an allowlist entry", command("add_terminal_allowlist", {{"command", "mytool"}}), false,
         refused, patterns_named("mytool"), 0},
        {"widening: a default folder", command("set_terminal_default_cwd", {{"cwd", home.string()}}), false,
         refused, field("default_cwd"), nullptr},
        {"narrowing: Deny", command("set_terminal_security_mode", {{"mode", "deny"}}), true, "null",
         field("security_mode"), "Deny"},
        {"narrowing: a blocklist fragment", command("add_terminal_blocklist", {{"pattern", "reboot"}}), true,
         "null", [](const json& view) { return view["blocklist"].back(); }, "reboot"},
        {"narrowing: an allowlist entry removed", command("remove_terminal_allowlist", {{"command", "ls"}}), true,
         "null", patterns_named("ls"), 0},
        {"Allow Always", answered({.decision = "allow", .allow_always = true}), true,
         json{{"not_kept", why}}.dump(), field("approved_commands"), json::array()},
        {"This Session", answered({.decision = "allow_session"}), true, "null", field("session_allowlist"),
         json::array({"true; true"})},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        fresh_policy();
        const auto bytes = test_support::read_file(file);
        open_home(true);
        const auto answer = change.make();
        EXPECT_EQ(answer.ok, change.ok);
        EXPECT_EQ(answer.text, change.answer);
        const auto now = view();
        EXPECT_EQ(now["policy_distrusted_reason"], why);
        EXPECT_EQ(change.read(now), change.holds);
        EXPECT_EQ(test_support::read_file(file), bytes) << "nothing is written over the file";
    }
    // A policy file that stays trusted takes a widening change and saves it, as before.
    fresh_policy();
    EXPECT_EQ(responder.app.call("set_terminal_security_mode", R"({"mode": "full"})").text, "null");
    world.reload_policy();
    EXPECT_EQ(view()["security_mode"], "Full");
}

// The dialog's answer to an Always says what was done with it: its file's trust
// is judged when the answer comes, whatever it was when the question was put.
TEST_F(PolicyTrust, TheAnswerToAnAlwaysSaysWhetherItWasKept) {
    struct Case {
        std::string name;
        bool open_at_question, open_at_answer;
        bool kept;
    };
    const Case cases[] = {{"trusted throughout", false, false, true},
                          {"trust lost while the question waits", false, true, false},
                          {"trust back while the question waits", true, false, true},
                          {"distrusted throughout", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_policy();
        const auto bytes = test_support::read_file(file);
        open_home(c.open_at_question);
        world.reload_policy();
        const auto answer = answer_question("true; true", {.decision = "allow", .allow_always = true},
                                            [&] { open_home(c.open_at_answer); });
        ASSERT_TRUE(answer.ok) << answer.text;
        const auto said = c.kept ? json(nullptr) : json{{"not_kept", why}};
        EXPECT_EQ(answer.text, said.dump());
        // As the next start reads the file.
        open_home(false);
        world.reload_policy();
        const auto kept = c.kept ? std::vector<std::string>{"true; true"} : std::vector<std::string>{};
        EXPECT_EQ(permissions::get_permissions()->approved_commands, kept);
        if (!c.kept) {
            EXPECT_EQ(test_support::read_file(file), bytes);
        }
        responder.answer = ApprovalResponder::always("deny");
        EXPECT_EQ(name(outcome_of("true; true")), c.kept ? "runs" : "asks");
    }
}

// A policy file not trusted chooses no folder: commands start, and the question
// says so, in the default workspace, or in the folder of the policy this
// process trusted last, never in the folder the file names.
TEST_F(PolicyTrust, AFileNotTrustedChoosesNoFolder) {
    const auto named = home / "named-by-the-file";
    const auto trusted = home / "trusted";
    std::filesystem::create_directories(named);
    std::filesystem::create_directories(trusted);
    const auto file_naming = [&](const std::filesystem::path& folder) {
        auto policy = permissions::TerminalPermissions::defaults();
        policy.default_cwd = folder.string();
        std::ofstream(file) << permissions::to_file_text(policy);
    };
    struct Case {
        std::string name;
        std::function<void()> make;
        std::filesystem::path starts_in;
        json default_cwd;  // as the view shows it
    };
    const Case cases[] = {
        {"not trusted from the start",
         [&] {
             file_naming(named);
             open_home(true);
             world.reload_policy();
         },
         world.workspace(), nullptr},
        {"trusted at the start, not since",
         [&] {
             file_naming(trusted);
             world.reload_policy();
             ASSERT_EQ(*permissions::workspace_folder(), trusted);
             file_naming(named);
             open_home(true);
         },
         trusted, trusted.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_policy();
        c.make();
        responder.answer = ApprovalResponder::always("deny");
        EXPECT_EQ(name(outcome_of("true; true")), "asks");
        EXPECT_EQ(responder.requests().back()["working_dir"], c.starts_in.string());
        const auto now = view();
        EXPECT_EQ(now["policy_distrusted_reason"], why);
        EXPECT_EQ(now["default_cwd"], c.default_cwd);
    }
}

// The wait for an answer runs on the run's clock: a manual one here.
class ApprovalWait : public testing::Test {
protected:
    std::future<ExecutionResult> start(const std::string& command) {
        return std::async(std::launch::async,
                          [this, command] { return execute(world.run, command, {}, false); });
    }
    std::string shown_request(const std::string& command) {
        auto request = world.events.wait_for("terminal-approval-request",
                                             [&](const json& r) { return r["command"] == command; });
        EXPECT_TRUE(request) << command;
        return request ? (*request)["request_id"].get<std::string>() : "";
    }

    test_support::ManualClock clock;
    TerminalWorld world{clock};
    ApprovalResponder responder{world};
    automation_agent_engine::ApprovalWatcher watcher{world.run_events,
                                                     "Emitting terminal approval request to UI"};
};

TEST_F(ApprovalWait, EndsAfterSixtySeconds) {
    responder.answer = ApprovalResponder::never();
    auto waiting = start("true");
    const auto id = shown_request("true");
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(59s);
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    clock.advance(1s);
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    auto result = waiting.get();
    EXPECT_TRUE(result.denied);
    EXPECT_EQ(result.error, "Approval request failed: Approval request timed out (60 seconds)");
    EXPECT_FALSE(get_pending_approval_request());
    // The run goes on: the page is told so that the question leaves the screen.
    auto ended = world.events.wait_for("terminal-approval-ended", [&](const json& e) { return e["request_id"] == id; });
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, (json{{"request_id", id}, {"reason", "timed_out"}}));
    // A late answer changes nothing and says that the request has ended.
    auto late = responder.respond(id, {"allow"});
    EXPECT_TRUE(late.ok);
    EXPECT_EQ(late.text, R"({"ended":true})");
}

TEST_F(ApprovalWait, EndsWhenTheRunIsStopped) {
    responder.answer = ApprovalResponder::never();
    auto waiting = start("true");
    shown_request("true");
    world.stop.request_stop();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get().error, "Approval request failed: Execution stopped as requested");
    EXPECT_FALSE(get_pending_approval_request());
    EXPECT_TRUE(world.events.named("terminal-approval-ended").empty()) << "the run's end closes the dialog";
}

TEST_F(ApprovalWait, WaitingRequestsQueueAndTheOldestIsShown) {
    responder.answer = ApprovalResponder::never();
    auto first = start("true");
    const auto first_id = shown_request("true");
    auto second = start("true ");
    ASSERT_TRUE(clock.wait_for_sleepers(2));
    EXPECT_EQ(get_pending_approval_request()->request_id, first_id);
    EXPECT_EQ(world.events.named("terminal-approval-request").size(), 1u);

    auto invalid = responder.respond(first_id, {"maybe"});
    EXPECT_FALSE(invalid.ok);
    EXPECT_EQ(invalid.text, "Invalid decision: maybe");
    ASSERT_TRUE(responder.respond(first_id, {"DENY"}).ok);
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(first.get().error, "Command denied by user");

    const auto second_id = shown_request("true ");
    EXPECT_EQ(get_pending_approval_request()->request_id, second_id);
    ASSERT_TRUE(responder.respond(second_id, {"allow"}).ok);
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
    auto ran = second.get();
    EXPECT_FALSE(ran.denied) << ran.error.value_or("");
    EXPECT_EQ(ran.exit_code, 0);
}

}  // namespace
}  // namespace engine::terminal::executor
