/*
 * Gates every shell command the executor runs. execute refuses text with a NUL byte or unbalanced
 * quotes and rewrites a coding-agent command. It builds the judge's context from the start folder,
 * the child environment, the workspace and kernel confinement, then lets the policy judge the
 * final text. A blocked or disallowed verdict becomes a refusal; an allowed one records allowlist
 * use and marks how the command will be confined. One that needs approval goes to ask, whose
 * callback keeps session or always answers in the policy, and only what gets through reaches
 * run_command.
 */
#include "engine/terminal/executor/gate.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/uuid.hpp"
#include "engine/terminal/claude_cli_parser/command_detection.hpp"
#include "engine/terminal/executor/approvals.hpp"
#include "engine/terminal/executor/child_environment.hpp"
#include "engine/terminal/executor/claude_cli_session.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/runner.hpp"
#include "engine/terminal/executor/terminal_events.hpp"
#include "engine/terminal/executor/working_folder.hpp"
#include "engine/terminal/permissions/command_judge.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::executor {
namespace {

using permissions::ApprovalDecision;
using permissions::Verdict;

// A format string with one placeholder; execute fills it through fmt::runtime with the message
// unbalanced_quotes returned.
constexpr const char* kQuoteAdvice =
    "Shell parse error: {}.\n"
    "Inlined long prompts (`claude -p '...'`, etc.) break when the prompt body contains a matching quote.\n"
    "Fix: write the prompt to a file first, then read it with $(cat ...):\n"
    "1. WRITE_FILE:/tmp/prompt.txt\n"
    "<full prompt body, any quotes/newlines OK>\n"
    "WRITE_FILE_END || Writing prompt to file\n"
    "2. TERMINAL_RUN:claude -p \"$(cat /tmp/prompt.txt)\" || Running claude on the prompt\n"
    "This avoids ALL escaping issues.";

// Counts the use of each allowlist entry that let a simple command through.
void note_usage(const std::vector<std::string>& patterns) {
    // With nothing to count, the function returns before taking the mutable policy.
    if (patterns.empty()) return;
    auto policy = permissions::get_permissions_mut();
    const auto now = now_ms();
    for (const auto& pattern : patterns) {
        // Patterns are matched by exact text. One no longer in the allowlist is skipped, one
        // listed twice is counted twice, and every entry touched in this call gets the same
        // timestamp.
        auto entry = std::ranges::find(policy->allowlist, pattern, &permissions::AllowlistEntry::pattern);
        if (entry == policy->allowlist.end()) continue;
        entry->last_used = now;
        ++entry->use_count;
    }
}

// Keeps an answer for the session or always; why one for always was not kept.
std::optional<std::string> remember_approval(const std::string& command, ApprovalDecision decision) {
    // Only the two lasting answers are kept; AllowOnce and Deny leave the policy untouched and
    // give no reason.
    if (decision != ApprovalDecision::AllowSession && decision != ApprovalDecision::AllowAlways)
        return std::nullopt;
    auto policy = permissions::get_permissions_mut();
    // A session answer goes into the in-memory session set and is never saved, so the widening
    // check below does not apply to it.
    if (decision == ApprovalDecision::AllowSession) {
        policy->session_allowlist.insert(command);
        logger()->info("Added '{}' to session allowlist", command);
        return std::nullopt;
    }
    // Kept over a file that is not believed (or does not parse), it would widen what runs: it runs
    // this once only.
    if (const auto& why = policy->widening_refused()) {
        logger()->warn("Not kept: '{}' runs this once only, as {}", command, *why);
        return why;
    }
    // A command already approved is neither added nor saved again.
    if (std::ranges::find(policy->approved_commands, command) != policy->approved_commands.end())
        return std::nullopt;
    policy->approved_commands.push_back(command);
    logger()->info("Added '{}' to approved commands", command);
    // A failed save is only logged: the command stays approved in memory and the caller gets no
    // reason back.
    if (auto saved = permissions::save_change(policy); !saved)
        logger()->error("Failed to save allowlist: {}", saved.error());
    return std::nullopt;
}

// Asks the user; a refusal result when the answer is no (or none came).
std::optional<ExecutionResult> ask(const RunContext& run, const permissions::ResolvedCommand& resolved,
                                   const ExecutionOptions& options) {
    // The request carries the judged text (after any rewrite), the executable the judge found, and
    // the start folder rather than the working folder the caller asked for; each request gets a
    // fresh id.
    const permissions::ApprovalRequest request{.request_id = core::random_uuid(),
                                               .command = resolved.command,
                                               .executable = resolved.executable,
                                               .resolved_path = resolved.resolved_path,
                                               .working_dir = resolved.start_folder,
                                               .timestamp = now_ms(),
                                               .reason = options.reason};
    // Remembering happens inside the approval flow: whatever remember_approval returns for the
    // decision goes back to request_approval.
    auto decision = request_approval(request, run.clock, run.stop, [command = resolved.command](auto decision) {
        return remember_approval(command, decision);
    });
    // An error from the approval flow itself becomes a refusal, so a failed request never runs the
    // command.
    if (!decision) {
        logger()->error("Approval request failed: {}", decision.error());
        return ExecutionResult::refusal("Approval request failed: " + decision.error());
    }
    switch (*decision) {
        case ApprovalDecision::AllowOnce:
            logger()->info("Command approved (once): {}", resolved.command);
            break;
        case ApprovalDecision::AllowAlways:
            logger()->info("Command approved (always): {}", resolved.command);
            break;
        case ApprovalDecision::AllowSession:
            logger()->info("Command approved (session): {}", resolved.command);
            break;
        case ApprovalDecision::Deny:
            logger()->warn("Command denied by user: {}", resolved.command);
            return ExecutionResult::refusal("Command denied by user");
    }
    // None means go ahead; each allow answer falls through to here after logging.
    return std::nullopt;
}

// Where a child without a start folder runs: ours.
std::filesystem::path current_folder() {
    // The error_code overload yields an empty path instead of throwing when the lookup fails, and
    // the error is dropped.
    std::error_code error;
    return std::filesystem::current_path(error);
}

}  // namespace

// Tracks quoting only. Inside single quotes nothing but a closing quote matters, a backslash
// outside them hides the next character, and inside double quotes an unescaped double quote
// closes. Columns count characters, not bytes, starting from 1.
std::optional<std::string> unbalanced_quotes(std::string_view command) {
    enum class State { Outside, Single, Double } state = State::Outside;
    std::size_t column = 0, opened = 0;
    bool escaped = false;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const auto c = static_cast<unsigned char>(command[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte is part of the character before it
        ++column;
        // The character after a backslash is skipped whatever it is, so an escaped quote opens
        // nothing.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (state == State::Single) {
            if (c == '\'') state = State::Outside;
        } else if (c == '\\') {
            escaped = true;
        } else if (state == State::Double) {
            if (c == '"') state = State::Outside;
        } else if (c == '"' || c == '\'') {
            state = c == '"' ? State::Double : State::Single;
            // Only the most recent opening is kept. For echo 'it the quote is the sixth character,
            // so the message names column 6.
            opened = column;
        }
    }
    // A trailing lone backslash leaves escaped set but is not reported; only a quote still open
    // is.
    if (state == State::Single)
        return fmt::format(
            "unmatched single quote opened near column {} (probably a stray apostrophe in the data)", opened);
    if (state == State::Double)
        return fmt::format(
            "unmatched double quote opened near column {} (probably a literal \" inside the prompt body)",
            opened);
    return std::nullopt;
}

ExecutionResult execute(const RunContext& run, std::string_view command, const ExecutionOptions& options,
                        bool background) {
    logger()->info("Terminal execute request: {}", command);
    // The shell stops reading at a NUL byte: the text after it would be judged and never run.
    if (command.find('\0') != std::string_view::npos) {
        logger()->warn("Command rejected: it holds a NUL byte");
        return ExecutionResult::refusal(
            "Command refused: it holds a NUL byte, and the shell would run only the text before it");
    }
    // Quotes are checked on the given text, before any rewrite, so the columns refer to what the
    // caller wrote.
    if (auto error = unbalanced_quotes(command)) {
        logger()->warn("Command rejected — unbalanced quotes: {}", *error);
        return ExecutionResult::refusal(fmt::format(fmt::runtime(kQuoteAdvice), *error));
    }

    // The approval covers, and the user sees, the text that will run.
    const std::string to_run = claude_cli_parser::is_claude_cli_command(command)
                                   ? ensure_claude_cli_streaming_flags(command)
                                   : std::string(command);
    // The start folder, environment and workspace are settled before judging, so the judge
    // resolves executables against the same search path, home and folder the child gets.
    const auto start_folder = choose_start_folder(options.working_dir);
    const auto env = child_environment(options.env);
    auto workspace = permissions::resolved_workspace_folder();
    // Availability is read once and used both by the judge and for the confined flag below, so the
    // two agree.
    const bool kernel_confines = kernel_confinement().available();
    const permissions::JudgeContext context{
        .workspace = workspace ? std::optional(std::move(*workspace)) : std::nullopt,
        .start_dir = start_folder ? std::filesystem::path(*start_folder) : current_folder(),
        .search_path = env.search_path,
        .home = env.home,
        .environment = env.entries,
        .kernel_confines = kernel_confines,
        .stop = run.stop};
    // The policy is judged as it stands now, on the rewritten text; given_command keeps the
    // caller's text beside it.
    const Verdict verdict = permissions::judge_command(*permissions::get_permissions(), to_run, context);
    permissions::ResolvedCommand resolved{.executable = verdict.executable,
                                                .resolved_path = verdict.resolved_path,
                                                .command = to_run,
                                                .given_command = std::string(command),
                                                .working_dir = options.working_dir,
                                                .start_folder = start_folder};
    // Blocked and NotAllowed return refusals; only Allowed and NeedsApproval fall through to
    // run_command.
    switch (verdict.kind) {
        case Verdict::Kind::Blocked:
            logger()->warn("Command blocked: {}", to_run);
            return ExecutionResult::refusal(verdict.message);
        case Verdict::Kind::NotAllowed:
            logger()->warn("Command not allowed: {}", to_run);
            return ExecutionResult::refusal(verdict.message);
        case Verdict::Kind::Allowed:
            note_usage(verdict.used_patterns);
            // What the user chose runs as chosen; what the rules let through, the kernel holds.
            resolved.confined = verdict.ground == Verdict::Ground::Rules && kernel_confines;
            // A rule-allowed command still runs when the kernel cannot confine it, flagged as
            // unconfined. For a ground other than Rules or ApprovedText, all three flags keep the
            // values the ResolvedCommand was built with.
            resolved.unconfined_on_rules = verdict.ground == Verdict::Ground::Rules && !kernel_confines;
            resolved.approved_by_user = verdict.ground == Verdict::Ground::ApprovedText;
            break;
        case Verdict::Kind::NeedsApproval:
            logger()->info("Command needs approval ({}): {}", verdict.message, verdict.executable);
            // A command approved here is marked approved_by_user and is not confined, whichever
            // answer the user gave.
            if (auto refused = ask(run, resolved, options)) return *refused;
            resolved.approved_by_user = true;
            break;
    }
    return run_command(run, resolved, options, background);
}

}  // namespace engine::terminal::executor
