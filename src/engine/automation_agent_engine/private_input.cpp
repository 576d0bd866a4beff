#include "engine/automation_agent_engine/private_input.hpp"

#include <mutex>

#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/action_parsing/typed_text_masks.hpp"
#include "engine/usage_tracker.hpp"

namespace engine::automation_agent_engine {

std::string conceal_secure_text(const types::AgentAction& action, std::string_view reply, std::stop_token stop) {
    core::typed_secrets::remember(action_parsing::secure_texts(action));
    if (!core::typed_secrets::any()) return std::string(reply);
    std::string shown = core::typed_secrets::masked(reply, stop);
    // The session keeps a long reply as an echo, which may end inside a secret
    // where no mask finds the piece: that echo is made from the masked reply.
    if (reply.size() > core::text_cut::kEchoBytes) replace_kept_reply(core::text_cut::echo_of(shown, reply.size()));
    return shown;
}

std::string unparsed_reply_echo(std::string_view reply) {
    return action_parsing::loggable_echo_of(core::typed_secrets::masked(reply), reply.size());
}

void replace_kept_reply(std::string shown) {
    auto& slot = usage_tracker::LLM_SESSION();
    std::lock_guard lock(slot.mutex);
    if (slot.session && !slot.session->messages.empty() && slot.session->messages.back().role == "assistant")
        slot.session->messages.back().content = std::move(shown);
}

}  // namespace engine::automation_agent_engine
