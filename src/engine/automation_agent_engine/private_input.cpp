#include "engine/automation_agent_engine/private_input.hpp"

#include <mutex>

#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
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

// A secret learnt now may stand in a reply the model gave before it typed it.
void mask_earlier_replies() {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (!slot.session) return;
    for (auto& message : slot.session->messages)
        if (message.role == "assistant") message.content = core::typed_secrets::masked(message.content);
}

void mask_parameter(types::AgentAction& action, const std::string& key) {
    if (!action.parameters) return;
    if (const auto found = action.parameters->find(key); found != action.parameters->end())
        found->second = core::typed_secrets::masked(found->second);
}

}  // namespace

void remember_typed_secrets(std::span<const std::string> secrets) {
    if (core::typed_secrets::remember(secrets)) mask_earlier_replies();
}

std::string conceal_secure_text(types::AgentAction& action, std::string_view reply, std::stop_token stop) {
    remember_typed_secrets(action_parsing::secure_texts(action));
    if (!core::typed_secrets::any()) return std::string(reply);
    action.reasoning = core::typed_secrets::masked(action.reasoning, stop);
    if (action.action_type == types::ActionType::MemorySave) mask_parameter(action, "memory");
    std::string shown = core::typed_secrets::masked(reply, stop);
    replace_kept_reply(core::text_cut::echo_of(shown, reply.size()));
    return shown;
}

std::string unparsed_reply_echo(std::string_view reply) {
    return action_parsing::loggable_echo_of(core::typed_secrets::masked(reply), reply.size());
}

void replace_kept_reply(std::string shown) {
    edit_kept_reply([&](std::string& kept) { kept = std::move(shown); });
}

}  // namespace engine::automation_agent_engine
