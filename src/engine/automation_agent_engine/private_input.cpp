#include "engine/automation_agent_engine/private_input.hpp"

#include <mutex>
#include <vector>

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

// `text` with every occurrence of `secret` replaced by `mask`. The search runs
// in time linear in both lengths (Knuth-Morris-Pratt): a reply can repeat a
// near-match of a long secret many times.
std::string replaced(std::string_view text, std::string_view secret, std::string_view mask) {
    std::vector<std::size_t> border(secret.size(), 0);
    for (std::size_t i = 1, k = 0; i < secret.size(); ++i) {
        while (k > 0 && secret[i] != secret[k]) k = border[k - 1];
        if (secret[i] == secret[k]) ++k;
        border[i] = k;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != secret[k]) k = border[k - 1];
        if (text[i] == secret[k]) ++k;
        if (k < secret.size()) continue;
        const std::size_t start = i + 1 - secret.size();
        out.append(text.substr(copied, start - copied));
        out.append(mask);
        copied = i + 1;
        k = 0;
    }
    out.append(text.substr(copied));
    return out;
}

// `text` with every occurrence of each of `secrets` replaced by its mask.
std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) text = replaced(text, secret, action_parsing::secure_text_mask(secret));
    return text;
}

}  // namespace

std::string conceal_secure_text(types::AgentAction& action, std::string_view reply) {
    const auto secrets = secure_texts(action);
    if (secrets.empty()) return std::string(reply);
    action.reasoning = without_secrets(std::move(action.reasoning), secrets);
    std::string shown = without_secrets(std::string(reply), secrets);
    replace_kept_reply(core::text_cut::echo_of(shown, reply.size()));
    return shown;
}

void replace_kept_reply(std::string shown) {
    edit_kept_reply([&](std::string& kept) { kept = std::move(shown); });
}

}  // namespace engine::automation_agent_engine
