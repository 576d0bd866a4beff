/*
 * Turns CLICK, TYPE and PRESS commands into actions, swapping each element display number for that
 * element's path through the ElementResolver while the command is parsed. Each parser strips its
 * keyword and checks for a ":::" list. It resolves every number with resolve_element and reads the
 * current application name, which fails when no state is stored. It then builds the action and
 * fills in a default reasoning only when the given one is empty. A list becomes one target of
 * paths joined by "|||", and TYPE texts are joined the same way and in the same order.
 * parse_type_with_follow_up removes a trailing PRESS or CLICK marker, hands the rest to the single
 * or multi TYPE parser, and adds the follow-up as one more parameter.
 */
#include "engine/action_parsing/element_commands.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/element_reference.hpp"
#include "engine/action_parsing/module_log.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/action_parsing/secure_input.hpp"

namespace engine::action_parsing {
namespace {

using core::utf8::trim;
using types::ActionType;
using types::AgentAction;

// Separates list items in the command text, while kListJoiner ("|||") joins them in the action
// that is produced.
constexpr std::string_view kListSeparator = ":::";

// Leaves the parameters as the default AgentAction has them; callers that need parameters set them
// afterwards.
AgentAction element_action(ActionType type, std::string app_name, std::string target, std::string reasoning) {
    AgentAction action;
    action.action_type = type;
    action.app_name = std::move(app_name);
    action.target_element = std::move(target);
    action.reasoning = std::move(reasoning);
    return action;
}

// Trims each piece, strips any repeated "CLICK:" and keeps only its first word, so "3:::CLICK:7
// (OK):::9" yields the references "3", "7" and "9". All pieces are resolved before the application
// name is read.
ParsedAction click_list(std::string_view value, std::string reasoning, const ElementResolver& resolver) {
    std::vector<std::string> paths;
    for (auto piece : split_all(value, kListSeparator)) {
        auto reference = first_word(trim(strip_leading(trim(piece), "CLICK:")));
        // The first piece that is not a number, or that names no element, ends the parse with that
        // error, so no partial list is ever returned.
        auto resolved = TRY(resolve_element(reference, resolver));
        paths.push_back(std::move(resolved.element.path));
    }
    auto app_name = TRY(current_app_name(resolver));
    auto count = paths.size();
    // For example, the paths "a", "b" and "c" become the target "a|||b|||c", and the default
    // reasoning reads "Clicking 3 elements sequentially".
    return element_action(
        ActionType::ClickElement, std::move(app_name), fmt::format("{}", fmt::join(paths, kListJoiner)),
        reasoning_or(std::move(reasoning),
                     [&] { return fmt::format("Clicking {} elements sequentially", count); }));
}

// Where the last follow-up marker of a TYPE text stands. The markers are matched
// with ASCII case folding only, so the position is one in the text as received.
struct FollowUpMarker {
    // The byte offset where the marker starts in the trimmed TYPE text.
    std::size_t at;
    // True for "::PRESS:", false for "::CLICK:".
    bool is_press;
};
// Both markers are eight bytes long, so this one length skips past either of them.
constexpr std::size_t kMarkerLength = 8;  // "::PRESS:" and "::CLICK:"

// Returns the last start at which `text` matches `upper_needle`, which must already be upper case.
// For example, "a::press:Enter" (14 bytes) tests the starts 6 down to 0 and returns 1.
std::optional<std::size_t> rfind_ascii_folded(std::string_view text, std::string_view upper_needle) {
    // Without this check, the subtraction below would wrap around on the unsigned size.
    if (text.size() < upper_needle.size()) return std::nullopt;
    // Starting at size − needle + 1 and decrementing in the condition makes size − needle the
    // first start tested and 0 the last.
    for (std::size_t at = text.size() - upper_needle.size() + 1; at-- > 0;) {
        bool same = true;
        for (std::size_t i = 0; same && i < upper_needle.size(); ++i) {
            char c = text[at + i];
            // Only a–z are folded and all other bytes are compared unchanged, so multibyte UTF-8
            // is never altered and a match's offset is valid in the original text.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            same = c == upper_needle[i];
        }
        if (same) return at;
    }
    return std::nullopt;
}

// When both markers occur, the one that starts later wins. For example, "4:a::CLICK:9
// ::press:Enter" yields the PRESS marker.
std::optional<FollowUpMarker> last_follow_up_marker(std::string_view text) {
    const auto press = rfind_ascii_folded(text, "::PRESS:");
    const auto click = rfind_ascii_folded(text, "::CLICK:");
    if (press && (!click || *press > *click)) return FollowUpMarker{*press, true};
    if (click) return FollowUpMarker{*click, false};
    return std::nullopt;
}

struct FollowUp {
    std::string key;
    std::string value;
};

}  // namespace

// Any ":::" in the argument sends the whole of it to click_list. Otherwise only the first word
// counts, so "12 (Save button)" resolves element 12.
ParsedAction parse_click_command(std::string_view command, std::string reasoning,
                                 const ElementResolver& resolver) {
    const auto value = trim(strip_leading(command, "CLICK:"));
    if (value.find(kListSeparator) != std::string_view::npos)
        return click_list(value, std::move(reasoning), resolver);

    const auto reference = first_word(value);
    // The number is checked first, so the order of errors is: invalid reference, then no
    // application state, then no element at that number.
    if (!parse_element_number(reference)) return core::fail(invalid_reference_error(reference));
    auto app_name = TRY(current_app_name(resolver));
    auto resolved = TRY(resolve_element(reference, resolver));
    const auto& element = resolved.element;
    reasoning = reasoning_or(std::move(reasoning), [&] {
        return fmt::format("Clicking element {} (Type: {}, Title: {})", resolved.number, element.role,
                           element.title);
    });
    return element_action(ActionType::ClickElement, std::move(app_name), element.path, std::move(reasoning));
}

// The choice rests only on whether ":::" occurs anywhere in the body, including inside the text to
// be typed.
ParsedAction parse_type_command(std::string_view command, std::string reasoning,
                                const ElementResolver& resolver) {
    const auto body = trim(strip_leading(command, "TYPE:"));
    if (body.find(kListSeparator) != std::string_view::npos)
        return parse_multi_element_type(body, std::move(reasoning), resolver);
    return parse_single_element_type(body, std::move(reasoning), resolver);
}

// Splits at the first colon, so the text may hold colons: "4:a:b" types "a:b" into element 4. A
// body without a colon fails with the format hint. Here the element is resolved before the
// application name is read.
ParsedAction parse_single_element_type(std::string_view body, std::string reasoning,
                                       const ElementResolver& resolver) {
    const auto parts = split_first(body, ":");
    if (!parts)
        return core::fail(
            "Element number is required for TYPE command. Use TYPE:<element_number>:<text> format.");
    auto resolved = TRY(resolve_element(trim(parts->before), resolver));
    logger()->info("🔍 DEBUG: Element {} resolved to ID/path: '{}'", resolved.number, resolved.element.path);
    std::string text(trim(parts->after));
    // Only the default reasoning is masked; the "text" parameter keeps the text as typed.
    const bool secure = is_secure_field(resolved.element);
    auto app_name = TRY(current_app_name(resolver));
    reasoning = reasoning_or(std::move(reasoning), [&] {
        return secure ? fmt::format("Typing {} in element", secure_text_mask(text))
                      : fmt::format("Typing '{}' in element", text);
    });
    auto action = element_action(ActionType::TypeText, std::move(app_name), std::move(resolved.element.path),
                                 std::move(reasoning));
    action.parameters = Parameters{{"text", std::move(text)}};
    return action;
}

// Each trimmed piece splits at its first colon. For "4:alice:::5:pw", where element 5 is secure,
// the target is "p4|||p5", the text is "alice|||pw" and the reasoning shows "alice" next to the
// mask. The views in `texts` point into `body` and are joined into an owned string before
// returning.
ParsedAction parse_multi_element_type(std::string_view body, std::string reasoning,
                                      const ElementResolver& resolver) {
    std::vector<std::string> paths;
    std::vector<std::string_view> texts;
    std::vector<std::string> shown;  // the texts as the default reasoning names them
    for (auto piece : split_all(body, kListSeparator)) {
        piece = trim(piece);
        const auto parts = split_first(piece, ":");
        if (!parts) return core::fail(fmt::format("Invalid element:text pair format: '{}'", text_as_length(piece)));
        auto resolved = TRY(resolve_element(trim(parts->before), resolver));
        const bool secure_pair = is_secure_field(resolved.element);
        paths.push_back(std::move(resolved.element.path));
        texts.push_back(trim(parts->after));
        shown.push_back(secure_pair ? secure_text_mask(texts.back()) : std::string(texts.back()));
    }
    auto app_name = TRY(current_app_name(resolver));
    reasoning = reasoning_or(std::move(reasoning), [&] {
        return fmt::format("Typing into {} elements: {}", texts.size(), fmt::join(shown, ", "));
    });
    auto action = element_action(ActionType::TypeText, std::move(app_name),
                                 fmt::format("{}", fmt::join(paths, kListJoiner)), std::move(reasoning));
    action.parameters = Parameters{{"text", fmt::format("{}", fmt::join(texts, kListJoiner))}};
    return action;
}

ParsedAction parse_type_with_follow_up(std::string_view command, std::string reasoning,
                                       const ElementResolver& resolver) {
    const auto text = trim(strip_leading(command, "TYPE:"));
    auto body = text;
    std::optional<FollowUp> follow_up;
    if (const auto marker = last_follow_up_marker(text)) {
        const auto value = trim(text.substr(marker->at + kMarkerLength));
        // Trailing colons and spaces are dropped, so "4:hello:::PRESS:Enter" gives the body
        // "4:hello" rather than a typed text that ends in ":".
        auto before = text.substr(0, marker->at);
        while (before.ends_with(':')) before.remove_suffix(1);
        before = core::utf8::trim_end(before);
        if (!marker->is_press) {
            const auto reference = first_word(value);
            const auto number = parse_element_number(reference);
            if (!number)
                return core::fail(fmt::format(
                    "Invalid element reference '{}' in TYPE follow-up CLICK. Please use a number.",
                    reference));
            // Looked up directly by index rather than through resolve_element, so its error names
            // the follow-up. The follow-up element is resolved before the TYPE target is.
            auto element = resolver.element_by_index(*number);
            if (!element)
                return core::fail(fmt::format("No element found at index {} for follow-up CLICK", *number));
            follow_up = FollowUp{"follow_up_click", std::move(element->path)};
            body = before;
        } else if (!value.empty()) {
            follow_up = FollowUp{"follow_up_key", core::utf8::to_lower(value)};
            body = before;
        }
    }
    // The body goes to the same single or multi parser that parse_type_command would choose.
    auto action = TRY(body.find(kListSeparator) != std::string_view::npos
                          ? parse_multi_element_type(body, std::move(reasoning), resolver)
                          : parse_single_element_type(body, std::move(reasoning), resolver));
    // Both TYPE parsers set parameters, so the follow-up lands next to "text" under its own key,
    // "follow_up_click" or "follow_up_key".
    if (follow_up && action.parameters)
        action.parameters->insert_or_assign(follow_up->key, std::move(follow_up->value));
    return action;
}

// Removes every "PRESS:", not just a leading one, trims the result and keeps its letter case. No
// element is resolved, but a stored application state is still required. An empty key is not
// rejected.
ParsedAction parse_press_command(std::string_view command, std::string reasoning,
                                 const ElementResolver& resolver) {
    std::string key(trim(remove_all(command, "PRESS:")));
    auto app_name = TRY(current_app_name(resolver));
    AgentAction action;
    action.action_type = ActionType::PressKey;
    action.app_name = std::move(app_name);
    action.reasoning =
        reasoning_or(std::move(reasoning), [&] { return fmt::format("Pressing key: '{}'", key); });
    action.parameters = Parameters{{"key", std::move(key)}};
    return action;
}

}  // namespace engine::action_parsing
