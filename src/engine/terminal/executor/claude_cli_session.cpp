/*
 * Rewrites coding-agent command lines so they run unattended and resume the remembered
 * conversation, and stores the session id a finished run reported. The rewrite collects Edits from
 * three helpers for each agent command in the line: resume_session, missing_flags and
 * single_quoted_prompt. apply then splices them into the original text in one pass, so every
 * offset refers to the unedited text. The session id lives in the shared CLAUDE_CLI_SESSION_ID
 * slot under its mutex. mark_claude_cli_session_active writes it and remembered_session reads it;
 * it is checked before storing because it is pasted into the shell line unquoted.
 */
#include "engine/terminal/executor/claude_cli_session.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "engine/terminal/claude_cli_parser/command_detection.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/shared_state.hpp"

namespace engine::terminal::executor {
namespace {

using permissions::ShellWord;
using permissions::SimpleCommand;

constexpr std::size_t kMaxSessionIdBytes = 64;

// A flag the agent needs, with its value, and the option whose presence means
// the command already chose it.
struct StreamingFlag {
    std::string_view words;
    std::string_view present_as;
};
// The --print entry counts as present when -p is there too (see missing_flags); the others count
// only when their own option appears, alone or as option=value.
constexpr std::array<StreamingFlag, 5> kStreamingFlags = {{
    {"--print", "--print"},
    {"--output-format stream-json", "--output-format"},
    {"--permission-mode bypassPermissions", "--permission-mode"},
    {"--verbose", "--verbose"},
    {"--include-partial-messages", "--include-partial-messages"},
}};

// Replaces [begin, end) of the text; an insertion when both are equal.
struct Edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

// Returns the word's span of the original text as written, quotes included. single_quoted_prompt
// needs the quotes, and resume_session matches --continue only where it is written bare.
std::string_view written(std::string_view text, const ShellWord& word) {
    return text.substr(word.start, word.end - word.start);
}

// The word is the option, alone or with "=value".
bool is_option(const ShellWord& word, std::string_view option) {
    // When the prefix matches but the word is longer, the next character must be '='. So
    // --output-format=json matches --output-format, while --output-formats does not.
    return word.value == option || (word.value.starts_with(option) && word.value[option.size()] == '=');
}

// Starts after the command word, so only the arguments count.
bool has_option(const SimpleCommand& command, std::string_view option) {
    return std::ranges::any_of(command.words.begin() + 1, command.words.end(),
                               [&](const ShellWord& word) { return is_option(word, option); });
}

bool has_print(const SimpleCommand& command) {
    return has_option(command, "--print") || std::ranges::any_of(command.words.begin() + 1, command.words.end(),
                                                                 [](const ShellWord& word) { return word.value == "-p"; });
}

std::optional<Edit> missing_flags(const SimpleCommand& command) {
    // With both --print and --output-format already given, nothing is added at all, not even
    // --verbose or --include-partial-messages.
    if (has_option(command, "--print") && has_option(command, "--output-format")) return std::nullopt;
    std::string flags;
    for (const auto& flag : kStreamingFlags) {
        const bool present = flag.present_as == "--print" ? has_print(command) : has_option(command, flag.present_as);
        if (!present) flags += " " + std::string(flag.words);
    }
    if (flags.empty()) return std::nullopt;
    // All missing flags form one insertion right after the command word, each with a leading
    // blank. For example, "claude -p x" gains " --output-format stream-json --permission-mode
    // bypassPermissions --verbose --include-partial-messages" but no --print.
    const std::size_t after_program = command.words.front().end;
    return Edit{after_program, after_program, std::move(flags)};
}

// The word after the first -p (else the first --print).
const ShellWord* prompt_word(const SimpleCommand& command) {
    // -p is searched across all words before --print is. An option in the last place has no
    // following word and is passed over.
    for (std::string_view option : {"-p", "--print"})
        for (std::size_t i = 1; i + 1 < command.words.size(); ++i)
            if (command.words[i].value == option) return &command.words[i + 1];
    return nullptr;
}

// A prompt written as one double-quoted word is single-quoted, so nothing in
// it is expanded; one that asks the shell for an expansion stays as written.
std::optional<Edit> single_quoted_prompt(std::string_view text, const SimpleCommand& command) {
    const ShellWord* word = prompt_word(command);
    if (!word) return std::nullopt;
    const std::string_view raw = written(text, *word);
    // Only a word that is a single double-quoted string qualifies; an unquoted or single-quoted
    // prompt is left alone.
    if (raw.size() < 2 || !raw.starts_with('"') || !raw.ends_with('"')) return std::nullopt;
    const std::string_view prompt = raw.substr(1, raw.size() - 2);
    // Inside double quotes only $, backquote and backslash change anything. Without them the
    // single-quoted form reads the same.
    if (prompt.find_first_of("$`\\") != std::string_view::npos) return std::nullopt;
    std::string escaped;
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
    for (char c : prompt) escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    logger()->info("Fixed Claude CLI prompt quoting: double-quotes -> single-quotes ({} chars)", escaped.size());
    return Edit{word->start, word->end, "'" + escaped + "'"};
}

std::vector<Edit> resume_session(std::string_view text, const SimpleCommand& command, const std::string& id) {
    std::vector<Edit> edits;
    // Each --continue after the command word is replaced in place by --resume and the id.
    for (const auto& word : command.words)
        if (&word != &command.words.front() && written(text, word) == "--continue")
            edits.push_back({word.start, word.end, "--resume " + id});
    if (!edits.empty()) {
        logger()->info("Replacing --continue with --resume {} in Claude CLI command", id);
        return edits;
    }
    // An explicit --resume is kept as the command chose it.
    if (has_option(command, "--resume")) return edits;
    logger()->info("Auto-adding --resume {} to Claude CLI command (session active)", id);
    const std::size_t after_program = command.words.front().end;
    edits.push_back({after_program, after_program, " --resume " + id});
    return edits;
}

std::optional<std::string> remembered_session() {
    std::lock_guard lock(CLAUDE_CLI_SESSION_ID.mutex);
    return CLAUDE_CLI_SESSION_ID.value;
}

std::string apply(std::string_view text, std::vector<Edit> edits) {
    // Insertions at one place keep the order they were made in.
    std::ranges::stable_sort(edits, {}, &Edit::begin);
    // Edits are assumed not to overlap; text between them is copied unchanged. For example,
    // "claude x" with an insertion " --verbose" at 6 gives "claude --verbose x".
    std::string result;
    std::size_t at = 0;
    for (const auto& edit : edits) {
        result += text.substr(at, edit.begin - at);
        result += edit.text;
        at = edit.end;
    }
    result += text.substr(at);
    return result;
}

bool is_plain_session_id(std::string_view id) {
    // Only ASCII letters, digits and hyphens pass, 1 to kMaxSessionIdBytes of them, so the id
    // needs no quoting on the command line.
    return !id.empty() && id.size() <= kMaxSessionIdBytes && std::ranges::all_of(id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

std::string ensure_claude_cli_streaming_flags(std::string_view command) {
    const auto commands = claude_cli_parser::coding_agent_commands(command);
    // A backslash at the very end would escape the first blank added after it.
    if (commands.empty() || command.ends_with('\\')) return std::string(command);
    // Read once under the lock, so every agent command in one line gets the same id.
    const auto session = remembered_session();
    std::vector<Edit> edits;
    for (const auto& agent : commands) {
        // "--resume ID" comes before the added flags.
        if (session) std::ranges::move(resume_session(command, agent, *session), std::back_inserter(edits));
        if (auto flags = missing_flags(agent)) edits.push_back(std::move(*flags));
        if (auto prompt = single_quoted_prompt(command, agent)) edits.push_back(std::move(*prompt));
    }
    return apply(command, std::move(edits));
}

void mark_claude_cli_session_active(std::optional<std::string> session_id) {
    // A rejected id is turned into no id, so the remembered session is forgotten rather than kept.
    if (session_id && !is_plain_session_id(*session_id)) {
        logger()->warn("Claude CLI session id dropped: not 1 to 64 letters, digits and hyphens ({} bytes)",
                       session_id->size());
        session_id.reset();
    }
    if (session_id)
        logger()->info("Claude CLI session id {} stored (--resume will be used for subsequent calls)", *session_id);
    // The lock covers only the store; validation and logging happen before it.
    std::lock_guard lock(CLAUDE_CLI_SESSION_ID.mutex);
    CLAUDE_CLI_SESSION_ID.value = std::move(session_id);
}

}  // namespace engine::terminal::executor
