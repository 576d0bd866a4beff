#include "engine/action_parsing/secure_input.hpp"

#include <fmt/format.h>

#include <vector>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

constexpr std::string_view kTypeKeyword = "TYPE:";

// "5:hello:::6:x" as "5:[5 chars]:::6:[1 chars]"; a pair without a colon is all text.
std::string pairs_as_lengths(std::string_view pairs) {
    std::string out;
    while (true) {
        const auto next = pairs.find(":::");
        const std::string_view pair = pairs.substr(0, next);
        const auto colon = pair.find(':');
        if (colon == std::string_view::npos)
            out += fmt::format("[{} chars]", pair.size());
        else
            out += fmt::format("{}:[{} chars]", pair.substr(0, colon), pair.size() - colon - 1);
        if (next == std::string_view::npos) return out;
        out += ":::";
        pairs.remove_prefix(next + 3);
    }
}

}  // namespace

bool is_secure_field(const ActionableElement& element) {
    for (const std::string* text : {&element.role, &element.subrole})
        if (text->find("SecureTextField") != std::string::npos) return true;
    return false;
}

bool types_into_secure_field(const types::AgentAction& action) {
    return action.parameters && action.parameters->contains(std::string(kSecureFieldParameter));
}

std::string secure_text_mask(std::string_view text) {
    return fmt::format("[secure text, {} chars]", text.size());
}

std::string without_secure_text(std::string_view command, const ElementResolver& resolver) {
    if (!command.starts_with(kTypeKeyword)) return std::string(command);
    std::vector<std::string> pairs;
    for (auto pair : split_all(command.substr(kTypeKeyword.size()), ":::")) {
        const auto parts = split_first(pair, ":");
        const auto number = parts ? parse_element_number(core::utf8::trim(parts->before)) : std::nullopt;
        const auto element = number ? resolver.element_by_index(*number) : std::nullopt;
        if (element && is_secure_field(*element))
            pairs.push_back(fmt::format("{}:{}", parts->before, secure_text_mask(core::utf8::trim(parts->after))));
        else
            pairs.emplace_back(pair);
    }
    return fmt::format("{}{}", kTypeKeyword, fmt::join(pairs, ":::"));
}

std::string without_typed_texts(std::string_view text) {
    std::string out;
    std::size_t done = 0;
    for (auto at = text.find(kTypeKeyword); at != std::string_view::npos; at = text.find(kTypeKeyword, done)) {
        const std::size_t start = at + kTypeKeyword.size();
        const bool whole = text.substr(0, at).find_first_not_of(" \t\r\n") == std::string_view::npos;
        std::size_t end = whole ? text.size() : text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto separator = whole ? text.rfind(kReasoningSeparator) : text.find(kReasoningSeparator, start);
        if (separator != std::string_view::npos && separator >= start && separator < end) end = separator;
        out.append(text.substr(done, start - done));
        out += pairs_as_lengths(text.substr(start, end - start));
        done = end;
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace engine::action_parsing
