// Arbitrary bytes as a command line the model wants to run. Reading and judging
// it, and matching the default blocklist against it, never crash or hang, and
// cost no more than the line's reading budget; text the reader cannot judge
// piece by piece always asks, even with the allowlist waived; what is allowed
// was read whole, within the budget, with a known command word (its value
// known before the line runs) for every simple command. Without the kernel's
// boundary the gate only asks more: what it allows there, it allows inside it;
// and under the default entries it allows there only lines of literal words
// (a pattern only as an operand of the programs that take one), plain joins
// and redirections, and reading programs.
// The workspace holds a link to "/", so patterns may walk the whole file
// system through it; the walk stays within the budget all the same.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/reading_budget.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/unconfined_admission.hpp"
#include "fuzz_check.hpp"

namespace permissions = engine::terminal::permissions;

namespace {

const permissions::TerminalPermissions& waived_policy() {
    static const permissions::TerminalPermissions policy = [] {
        auto p = permissions::TerminalPermissions::defaults();
        p.allowlist = {permissions::AllowlistEntry::make("*")};
        p.blocklist.clear();
        return p;
    }();
    return policy;
}

const permissions::TerminalPermissions& default_policy() {
    static const auto policy = [] {
        permissions::logger()->set_level(spdlog::level::off);  // a match is logged
        return permissions::TerminalPermissions::defaults();
    }();
    return policy;
}

// A fresh workspace holding a link "up" to "/", so that patterns may walk the
// whole file system through it (reading only); removed when the target ends.
class Workspace {
public:
    Workspace() {
        std::string name = std::filesystem::temp_directory_path() / "vestrel-fuzz-XXXXXX";
        if (::mkdtemp(name.data())) folder_ = name;
        std::error_code error;
        if (!folder_.empty()) std::filesystem::create_directory_symlink("/", folder_ / "up", error);
    }
    ~Workspace() {
        if (folder_.empty()) return;
        std::error_code error;
        std::filesystem::remove(folder_ / "up", error);
        std::filesystem::remove(folder_, error);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

const permissions::JudgeContext& context() {
    static const Workspace workspace;
    static const permissions::JudgeContext context{.workspace = workspace.folder(),
                                                   .start_dir = workspace.folder(),
                                                   .search_path = {"/usr/bin", "/bin"},
                                                   .home = "/home/fuzz",
                                                   .environment = {"HOME=/home/fuzz"}};
    return context;
}

const permissions::JudgeContext& unconfined_context() {
    static const permissions::JudgeContext unconfined = [] {
        auto c = context();
        c.kernel_confines = false;
        return c;
    }();
    return unconfined;
}

// A line allowed without the boundary under the default entries.
void check_plain(const permissions::SimpleCommand& command) {
    static const std::set<std::string_view> joins = {"&&", "||", ";", "\n", "|", ""};
    static const std::set<std::string_view> patterned = {"ls", "cat", "head", "tail", "wc", "grep"};
    static const std::set<std::string_view> redirections = {"<", ">", ">&"};
    FUZZ_CHECK(joins.contains(command.separator));
    FUZZ_CHECK(command.assignments.empty() && !command.words.empty());
    const auto& program = command.words.front().value;
    FUZZ_CHECK(std::ranges::find(permissions::reading_programs(), program) !=
               permissions::reading_programs().end());
    // git only prints its version.
    FUZZ_CHECK(program != "git" || (command.words.size() == 2 && (command.words[1].value == "--version" ||
                                                                  command.words[1].value == "version")));
    for (const auto& word : command.words) {
        FUZZ_CHECK(!word.expands && !word.opaque);
        FUZZ_CHECK(!word.globs || (&word != &command.words.front() && patterned.contains(program)));
    }
    for (const auto& redirection : command.redirections) {
        FUZZ_CHECK(redirections.contains(redirection.op) && redirection.target.literal());
        FUZZ_CHECK(redirection.op == "<" || redirection.target.value == "/dev/null" ||
                   redirection.target.value == "1");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto commands = permissions::split_simple_commands(text);
    const auto verdict = permissions::judge_command(waived_policy(), text, context());
    const auto bound = permissions::ReadingBudget(text.size()).limit();
    FUZZ_CHECK(verdict.work <= bound);
    const auto unconfined = permissions::judge_command(waived_policy(), text, unconfined_context());
    FUZZ_CHECK(unconfined.kind != permissions::Verdict::Kind::Allowed || verdict.kind == unconfined.kind);
    permissions::ReadingBudget blocklist_budget(text.size());
    permissions::ShellValues values(context().environment, context().home);
    values.bound_by(blocklist_budget);
    default_policy().blocked_program(text, values, context().start_dir.string());
    FUZZ_CHECK(blocklist_budget.charged() <= bound);
    if (!commands) {
        FUZZ_CHECK(verdict.kind == permissions::Verdict::Kind::NeedsApproval);
        return 0;
    }
    for (const auto& command : *commands) {
        FUZZ_CHECK(!command.text.empty());
        FUZZ_CHECK(text.find(command.text) != std::string_view::npos);
    }
    if (permissions::judge_command(default_policy(), text, unconfined_context()).kind ==
        permissions::Verdict::Kind::Allowed)
        for (const auto& command : *commands) check_plain(command);
    if (verdict.kind == permissions::Verdict::Kind::Allowed) {
        FUZZ_CHECK(!commands->empty());
        FUZZ_CHECK(verdict.work < bound);
        const permissions::ShellValues known(context().environment, context().home);
        for (const auto& command : *commands) {
            FUZZ_CHECK(command.assignments.empty());
            FUZZ_CHECK(!command.words.empty() && known.literal_value_of(command.words.front()));
        }
    }
    return 0;
}
