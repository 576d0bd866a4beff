/*
 * Finds which typed texts go into secure text fields and hides them. mark_secure_typing runs on a
 * parsed action and records the positions of secure targets as a comma list under the secure-field
 * parameter. The later queries (types_into_secure_field, typing_secrecy, secure_texts and
 * text_without_secure_pairs) read only that mark, so mark_secure_typing must run first.
 * without_secure_text works on the raw command instead, asking the resolver about each numbered
 * element before any action exists.
 */
#include "engine/action_parsing/secure_input.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "core/url_encoding.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/browser_typing.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

constexpr std::string_view kTypeKeyword = "TYPE:";
constexpr std::string_view kUrlKeyword = "URL:";

// The parameter holding what the action types; none for an action that types
// nothing.
std::optional<std::string_view> typed_parameter(const types::AgentAction& action) {
    switch (action.action_type) {
        case types::ActionType::TypeText: return "text";
        case types::ActionType::NavigateURL: return "url";
        case types::ActionType::GoogleSearch: return "query";
        default: return std::nullopt;
    }
}

const std::string* parameter(const types::AgentAction& action, std::string_view key) {
    if (!action.parameters) return nullptr;
    const auto found = action.parameters->find(std::string(key));
    return found == action.parameters->end() ? nullptr : &found->second;
}

std::vector<std::string_view> targets(const types::AgentAction& action) {
    if (!action.target_element) return {};
    // A target holding the list joiner names several paths, one per typed text, each trimmed;
    // otherwise the whole target is one path.
    if (action.target_element->find(kListJoiner) == std::string::npos) return {*action.target_element};
    std::vector<std::string_view> paths;
    for (auto path : split_all(*action.target_element, kListJoiner)) paths.push_back(core::utf8::trim(path));
    return paths;
}

// The marked positions, in order.
std::vector<std::size_t> secure_positions(const types::AgentAction& action) {
    std::vector<std::size_t> positions;
    const std::string* mark = parameter(action, kSecureFieldParameter);
    if (!mark) return positions;
    for (auto piece : split_all(*mark, ",")) {
        std::size_t position = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), position);
        // Pieces that are not entirely digits are skipped: "0,x, 2" gives 0 only, since from_chars
        // accepts no leading space or sign here.
        if (error == std::errc() && end == piece.data() + piece.size()) positions.push_back(position);
    }
    return positions;
}

}  // namespace

bool is_secure_field(const ActionableElement& element) {
    for (const std::string* text : {&element.role, &element.subrole})
        if (text->find("SecureTextField") != std::string::npos) return true;
    return false;
}

void mark_secure_typing(types::AgentAction& action, const ElementResolver& resolver) {
    if (!typed_parameter(action) || !action.parameters) return;
    // Any mark already present, such as one written in the reply, is dropped, so only the
    // resolver's answer decides.
    action.parameters->erase(std::string(kSecureFieldParameter));
    std::vector<std::string> positions;
    if (types_into_browser(action)) {
        // Browser typing counts as one pair at position 0, asked about with no path.
        if (resolver.is_secure_target(kBrowser, std::nullopt)) positions.emplace_back("0");
    } else if (action.target_element) {
        // Uses the action's own application, else the current one, else the empty name.
        const std::string app = action.app_name.value_or(resolver.current_app_name().value_or(""));
        // A list may name one field thousands of times: each path is looked up once.
        std::map<std::string_view, bool> secure;
        const auto paths = targets(action);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // The map keys view the action's own target text, which this loop does not change.
            // Paths [A, B, A] with A secure give "0,2" after two resolver calls.
            auto [known, added] = secure.try_emplace(paths[i], false);
            if (added) known->second = resolver.is_secure_target(app, paths[i]);
            if (known->second) positions.push_back(std::to_string(i));
        }
    }
    // Nothing is written when no position is secure, so types_into_secure_field holds only for an
    // action with at least one.
    if (!positions.empty())
        action.parameters->insert_or_assign(std::string(kSecureFieldParameter), fmt::format("{}", fmt::join(positions, ",")));
}

bool types_into_secure_field(const types::AgentAction& action) {
    return parameter(action, kSecureFieldParameter) != nullptr;
}

Secrecy typing_secrecy(const types::AgentAction& action, std::size_t position) {
    const auto positions = secure_positions(action);
    return std::ranges::find(positions, position) != positions.end() ? Secrecy::secret : Secrecy::plain;
}

std::vector<std::string_view> typed_texts(const types::AgentAction& action) {
    const auto key = typed_parameter(action);
    const std::string* text = key ? parameter(action, *key) : nullptr;
    if (!text) return {};
    // Only TypeText with a list target splits its text; URL and query values are one typing each,
    // even when they hold the joiner.
    if (action.action_type != types::ActionType::TypeText || !action.target_element ||
        action.target_element->find(kListJoiner) == std::string::npos)
        return {*text};
    std::vector<std::string_view> texts;
    for (auto piece : split_all(*text, kListJoiner)) texts.push_back(core::utf8::trim(piece));
    return texts;
}

std::vector<std::string> secure_texts(const types::AgentAction& action) {
    const auto texts = typed_texts(action);
    // Every typing in its order, a plain one too: it ends a run of secure ones.
    std::vector<core::typed_secrets::Typing> typings(texts.begin(), texts.end());
    // Positions past the last text are ignored.
    for (const auto position : secure_positions(action))
        if (position < typings.size()) typings[position].secure = true;
    auto secrets = core::typed_secrets::secrets_of(typings);
    // A search types its query inside an address, percent-encoded.
    if (action.action_type == types::ActionType::GoogleSearch && !secrets.empty())
        secrets.push_back(core::url_encoding::percent_encode(texts.front()));
    return secrets;
}

std::string text_without_secure_pairs(const types::AgentAction& action) {
    const std::string* text = parameter(action, "text");
    if (!text) return {};
    const auto positions = secure_positions(action);
    // Unmarked text comes back as stored. Marked text is rebuilt from its trimmed pieces, so the
    // spacing around the joiners may change.
    if (positions.empty()) return *text;
    auto texts = typed_texts(action);
    std::vector<std::string> shown(texts.begin(), texts.end());
    for (const auto position : positions)
        if (position < shown.size()) shown[position] = secure_text_mask(shown[position]);
    return fmt::format("{}", fmt::join(shown, kListJoiner));
}

// The mask is built from the length alone, so no character of the text reaches it.
std::string secure_text_mask(std::string_view text) { return core::secure_text_mask(text.size()); }

std::string without_secure_text(std::string_view command, const ElementResolver& resolver) {
    // An address typed into an element is one pair: "URL:2:text".
    const bool url = command.starts_with(kUrlKeyword);
    if (!url && !command.starts_with(kTypeKeyword)) return std::string(command);
    const std::string_view keyword = url ? kUrlKeyword : kTypeKeyword;
    const auto body = command.substr(keyword.size());
    std::vector<std::string> pairs;
    // TYPE: bodies are pairs joined by ":::", each "number:text". With element 3 secure,
    // "TYPE:3:abc:::4:x" becomes "TYPE:3:" plus the mask of "abc", then ":::4:x". A pair is kept
    // as written if it has no colon, names a number the resolver does not know, or names a field
    // that is not secure.
    for (auto pair : url ? std::vector<std::string_view>{body} : split_all(body, ":::")) {
        const auto parts = split_first(pair, ":");
        const auto number = parts ? parse_element_number(core::utf8::trim(parts->before)) : std::nullopt;
        const auto element = number ? resolver.element_by_index(*number) : std::nullopt;
        if (element && is_secure_field(*element))
            pairs.push_back(fmt::format("{}:{}", parts->before, secure_text_mask(core::utf8::trim(parts->after))));
        else
            pairs.emplace_back(pair);
    }
    return fmt::format("{}{}", keyword, fmt::join(pairs, ":::"));
}

}  // namespace engine::action_parsing
