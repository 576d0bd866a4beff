#include "engine/action_parsing/parse_agent_action.hpp"

#include <array>
#include <optional>
#include <span>

#include <fmt/format.h>

#include "core/secret_mask.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/element_commands.hpp"
#include "engine/action_parsing/excel_commands.hpp"
#include "engine/action_parsing/module_log.hpp"
#include "engine/action_parsing/name_table.hpp"
#include "engine/action_parsing/powerpoint_commands.hpp"
#include "engine/action_parsing/reply_blocks.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/action_parsing/terminal_commands.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/action_parsing/web_commands.hpp"
#include "engine/action_parsing/word_commands.hpp"

namespace engine::action_parsing {
namespace {

using types::ActionType;
using types::AgentAction;

bool contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}

// A reply holding none of these, anywhere, can only be JSON.
// clang-format off
constexpr std::array<std::string_view, 19> kCommandMarkers = {
    "CLICK:", "LAUNCH:", "TYPE:", "WAIT:", "PRESS:", "COMPLETE", "REQUEST_TAKEOVER:", "ASK_CLARIFICATION:",
    "ALL_ELEMENTS", "FULL_TEXT", "MEMORY_SAVE:", "URL:", "EXCEL_TYPE:", "STUCK", "GOOGLE_SEARCH:",
    "WRITE_FILE:", "BROWSER_CONSOLE", "FETCH_PAGES:", "DELEGATE_TO_CLOUD:",
};
// clang-format on

bool passes_command_gate(std::string_view reply) {
    for (auto marker : kCommandMarkers)
        if (contains(reply, marker)) return true;
    return contains_excel_command(reply) || contains_word_command(reply) ||
           contains_powerpoint_command(reply) || contains_terminal_command(reply);
}

// Commands whose argument may span lines and hold " || " itself.
// clang-format off
constexpr std::array<std::string_view, 12> kWholeReplyKeywords = {
    "TYPE:", "EXCEL_TYPE:", "TERMINAL_RUN:", "TERMINAL_BACKGROUND:", "DELEGATE_TO_CLOUD:",
    "WORD_INSERT_TEXT:", "WORD_INSERT_PARAGRAPH:", "WORD_INSERT_HEADING:", "WORD_SELECT_TEXT:",
    "WORD_MOVE_AFTER_TEXT:", "WORD_FIND_REPLACE:", "WORD_SELECT_BETWEEN:",
};
// clang-format on

bool starts_with_any(std::string_view text, std::span<const std::string_view> keywords) {
    return matching_entry(keywords, text).has_value();
}

// The "Executing: …" reasoning a command without one was given, and the command
// as it was shown there. The reasoning is cut from the command before the
// action's secure texts are known; it is cut again once they are.
struct DefaultReasoning {
    std::string shown_command;
    std::string reasoning;
};

// What a reply without reasoning gave: the default of the command parsed, and
// the texts the warning about the missing separator names. The warning waits
// until the action's secure texts are known, so that it shows none of them.
struct Defaults {
    std::optional<DefaultReasoning> given;
    std::vector<std::string> unseparated;

    // The default reasoning of `command`, noted with the command as shown.
    std::string reasoning_for(std::string_view command, const ElementResolver& resolver) {
        std::string shown = without_secure_text(command, resolver);
        unseparated.emplace_back(first_line(shown));
        auto reasoning = default_reasoning(shown);
        given = DefaultReasoning{std::move(shown), reasoning};
        return reasoning;
    }
};

void warn_missing_separator(std::string_view text) {
    logger()->warn("LLM response missing ' || ' reasoning separator: {}", loggable_text(text));
}

// `start` is the reply from its first character that is not white space.
ParsedAction parse_whole_reply(std::string_view reply, std::string_view start,
                               const ElementResolver& resolver, Defaults& defaults) {
    const auto [command, given_reasoning] = split_at_last_separator(reply);
    std::string reasoning(given_reasoning);
    if (reasoning.empty()) reasoning = defaults.reasoning_for(command, resolver);
    if (start.starts_with("TYPE:")) return parse_type_with_follow_up(command, std::move(reasoning), resolver);
    if (start.starts_with("EXCEL_TYPE:")) return parse_excel_type_command(command, std::move(reasoning));
    if (start.starts_with("DELEGATE_TO_CLOUD:"))
        return parse_delegate_to_cloud(command, std::move(reasoning));
    if (start.starts_with("TERMINAL_"))
        return parse_terminal_command(command, std::move(reasoning))
            .value_or(core::fail(
                fmt::format("Failed to parse terminal command: {}", quoted_in_error(first_line(command)))));
    return parse_word_applescript_command(command, std::move(reasoning))
        .value_or(core::fail(fmt::format("Failed to parse Word command: {}", quoted_in_error(command))));
}

AgentAction plain_action(ActionType type, std::string reasoning) {
    AgentAction action;
    action.action_type = type;
    action.reasoning = std::move(reasoning);
    return action;
}

// The command with every `keyword` removed, as the one parameter of the action.
AgentAction keyword_action(ActionType type, std::string_view command, std::string_view keyword,
                           const char* key, std::string reasoning, const char* default_reasoning) {
    std::string value(core::utf8::trim(remove_all(command, keyword)));
    auto action = plain_action(type, reasoning_or(std::move(reasoning), [&] {
                                   return fmt::format(fmt::runtime(default_reasoning), value);
                               }));
    action.parameters = Parameters{{key, std::move(value)}};
    return action;
}

bool is_word_character(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The command's leading word, letters, digits and underscores. COMPLETE and
// STUCK are commands only as that whole word, never inside prose such as
// "INCOMPLETE", "COMPLETEly" or "COMPLETE1", nor in another command's arguments.
std::string_view command_word(std::string_view command) {
    std::size_t end = 0;
    while (end < command.size() && is_word_character(command[end])) ++end;
    return command.substr(0, end);
}

// The rows of the line dispatch, top to bottom; none when no row takes the command.
TableParse dispatch_command(std::string_view command, std::string reasoning,
                            const ElementResolver& resolver) {
    const auto or_default = [&](const char* text) {
        return reasoning_or(std::move(reasoning), [&] { return text; });
    };
    if (contains(command, "ALL_ELEMENTS"))
        return plain_action(ActionType::AllElements, or_default("Need to see all available UI elements"));
    if (contains(command, "FULL_TEXT"))
        return plain_action(ActionType::FullText,
                            or_default("Need to see complete text content from the page"));
    if (command == "BROWSER_CONSOLE" || command.starts_with("BROWSER_CONSOLE "))
        return plain_action(ActionType::BrowserConsole,
                            or_default("Checking browser console for JavaScript errors"));
    if (command.starts_with("CLICK:")) return parse_click_command(command, std::move(reasoning), resolver);
    if (command.starts_with("LAUNCH:")) {
        std::string app(core::utf8::trim(remove_all(command, "LAUNCH:")));
        auto action = plain_action(ActionType::LaunchApp, reasoning_or(std::move(reasoning), [&] {
                                       return fmt::format("Launching application '{}'", app);
                                   }));
        action.app_name = std::move(app);
        return action;
    }
    if (command.starts_with("TYPE:")) return parse_type_command(command, std::move(reasoning), resolver);
    if (command.starts_with("PRESS:")) return parse_press_command(command, std::move(reasoning), resolver);
    if (command.starts_with("WAIT:"))
        return keyword_action(ActionType::WaitTime, command, "WAIT:", "wait_time", std::move(reasoning),
                              "Waiting for {} seconds");
    if (command_word(command) == "COMPLETE")
        return plain_action(ActionType::Complete, or_default("Marking current task as completed"));
    if (command_word(command) == "STUCK")
        return plain_action(ActionType::Stuck,
                            or_default("Stuck and unable to make progress with current plan"));
    if (command.starts_with("REQUEST_TAKEOVER:"))
        return keyword_action(ActionType::RequestTakeover, command, "REQUEST_TAKEOVER:", "instructions",
                              std::move(reasoning), "Manual user intervention required");
    if (command.starts_with("ASK_CLARIFICATION:"))
        return keyword_action(ActionType::AskClarification, command, "ASK_CLARIFICATION:", "question",
                              std::move(reasoning), "Need clarification to proceed correctly");
    if (command.starts_with("EXCEL_TYPE:")) return parse_excel_type_command(command, std::move(reasoning));
    if (command.starts_with("URL:")) return parse_url_command(command, std::move(reasoning), resolver);
    if (auto parsed = parse_excel_applescript_command(command, reasoning)) return parsed;
    if (auto parsed = parse_word_applescript_command(command, reasoning)) return parsed;
    if (auto parsed = parse_powerpoint_command(command, reasoning)) return parsed;
    if (auto parsed = parse_terminal_command(command, reasoning)) return parsed;
    if (command.starts_with("GOOGLE_SEARCH:"))
        return parse_google_search_command(command, std::move(reasoning));
    if (command.starts_with("FETCH_PAGES:")) return parse_fetch_pages_command(command, std::move(reasoning));
    return std::nullopt;
}

TableParse dispatch_lines(std::string_view reply, const ElementResolver& resolver, Defaults& defaults) {
    for (auto line : split_all(reply, "\n")) {
        line = core::utf8::trim(line);
        if (line.empty()) continue;
        const auto [command, given_reasoning] = split_at_first_separator(line);
        std::string reasoning(given_reasoning);
        defaults.given.reset();
        // The review commands have defaults of their own.
        const bool names_review = contains(command, "ALL_ELEMENTS") || contains(command, "FULL_TEXT") ||
                                  contains(command, "BROWSER_CONSOLE");
        if (reasoning.empty() && !names_review) reasoning = defaults.reasoning_for(command, resolver);
        if (auto parsed = dispatch_command(command, std::move(reasoning), resolver)) return parsed;
    }
    return std::nullopt;
}

// The text from the first "{" to the last "}"; the whole reply when the braces
// are missing or stand the wrong way round.
std::string_view json_candidate(std::string_view reply) {
    const auto open = reply.find('{');
    const auto close = reply.rfind('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return reply;
    return reply.substr(open, close - open + 1);
}

ParsedAction parse_json_action(std::string_view reply) {
    auto action = types::agent_action_from_json_text(json_candidate(reply));
    if (action) return action;
    logger()->error("Failed to parse agent action: {}", action.error());
    return core::fail(fmt::format("Invalid command format. Response: '{}'. Error: {}", quoted_in_error(reply),
                                  core::text_cut::echo(action.error())));
}

ParsedAction parse_reply(std::string_view reply, const ElementResolver& resolver, Defaults& defaults) {
    if (!passes_command_gate(reply)) return parse_json_action(reply);
    const auto start = core::utf8::trim_start(reply);
    // A file whose body mentions a memory save is still a file.
    if (start.starts_with("WRITE_FILE:")) return parse_file_block(reply);
    if (contains(reply, "MEMORY_SAVE:")) return parse_memory_block(reply);
    if (contains(reply, "WRITE_FILE:")) return parse_file_block(reply);
    if (starts_with_any(start, kWholeReplyKeywords))
        return parse_whole_reply(reply, start, resolver, defaults);
    if (auto parsed = dispatch_lines(reply, resolver, defaults)) return std::move(*parsed);
    defaults.given.reset();
    return parse_json_action(reply);
}

}  // namespace

ParsedAction parse_agent_action(std::string_view reply, const ElementResolver& resolver) {
    Defaults defaults;
    auto parsed = parse_reply(reply, resolver, defaults);
    if (parsed) mark_secure_typing(*parsed, resolver);
    // The texts the keys take into a secure field, where the element aimed at
    // is not that field, are known only now; nothing shown before names them.
    const bool secure = parsed && types_into_secure_field(*parsed);
    const core::SecretMask secure_mask(secure ? secure_texts(*parsed) : std::vector<std::string>{});
    for (const auto& text : defaults.unseparated) warn_missing_separator(secure_mask.masked(text));
    // The default was cut where the cut may have left a piece of such a text:
    // it is cut again from the command with those texts masked.
    const auto& given = defaults.given;
    if (secure && given && parsed->reasoning == given->reasoning)
        parsed->reasoning = default_reasoning(secure_mask.masked(given->shown_command));
    return parsed;
}

}  // namespace engine::action_parsing
