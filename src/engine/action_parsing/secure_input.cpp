#include "engine/action_parsing/secure_input.hpp"

#include <fmt/format.h>

#include <vector>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"

namespace engine::action_parsing {
namespace {

constexpr std::string_view kTypeKeyword = "TYPE:";

}  // namespace

bool is_secure_field(const ActionableElement& element) {
    for (const std::string* text : {&element.role, &element.subrole})
        if (text->find("SecureTextField") != std::string::npos) return true;
    return false;
}

void mark_secure_typing(types::AgentAction& action, const ElementResolver& resolver) {
    if (action.action_type != types::ActionType::TypeText || !action.target_element || !action.parameters) return;
    for (auto path : split_all(*action.target_element, kListJoiner)) {
        const auto element = resolver.element_by_path(path);
        if (element && is_secure_field(*element)) {
            action.parameters->insert_or_assign(std::string(kSecureFieldParameter), "true");
            return;
        }
    }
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

}  // namespace engine::action_parsing
