#include "engine/automation_agent_engine/private_input.hpp"

#include <mutex>

#include "core/text_cut.hpp"

#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {
namespace {

template <class Edit>
void edit_kept_reply(Edit edit) {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (slot.session && !slot.session->messages.empty() && slot.session->messages.back().role == "assistant")
        edit(slot.session->messages.back().content);
}

// The texts a TypeText action marked as secure types, one per element; none
// for any other action.
std::vector<std::string> secure_texts(const types::AgentAction& action) {
    std::vector<std::string> texts;
    if (action.action_type != types::ActionType::TypeText || !action_parsing::types_into_secure_field(action))
        return texts;
    const auto text = action.parameters->find("text");
    if (text == action.parameters->end()) return texts;
    for (auto piece : action_parsing::split_all(text->second, action_parsing::kListJoiner))
        if (!piece.empty()) texts.emplace_back(piece);
    return texts;
}

// `text` with every occurrence of each of `secrets` replaced by its mask.
std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        const std::string mask = action_parsing::secure_text_mask(secret);
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size()))
            text.replace(at, secret.size(), mask);
    }
    return text;
}

}  // namespace

void conceal_secure_text(types::AgentAction& action, std::string_view reply) {
    const auto secrets = secure_texts(action);
    if (secrets.empty()) return;
    action.reasoning = without_secrets(std::move(action.reasoning), secrets);
    replace_kept_reply(without_secrets(std::string(reply), secrets));
}

void replace_kept_reply(std::string_view shown) {
    edit_kept_reply([&](std::string& kept) { kept = core::text_cut::echo(shown); });
}

}  // namespace engine::automation_agent_engine
