#pragma once
// The chat router: the command words, else the model chosen in the settings
// reads the recent conversation and runs and names the intent. It never fails:
// every failure is a new task. No lock is held across the model call.

#include <string>
#include <string_view>

#include "core/text_cut.hpp"
#include "engine/chat_bot/bot.hpp"
#include "engine/chat_bot/chat_intent.hpp"
#include "engine/chat_bot/router_access.hpp"
#include "settings/access.hpp"

namespace engine::chat_bot {

inline constexpr std::uint32_t kRouterMaxTokens = 300;
inline constexpr std::size_t kLoggedReplyBytes = 200;

template <class Profile>
ChatIntent llm_classify(const BotApp& app, const typename Profile::Key& chat, std::string_view text) {
    auto& bot = Bot<Profile>::instance();
    const auto api_choice = settings::access::read_setting_value(*app.store, "api_choice");
    if constexpr (Profile::kLogsApiChoice)
        bot.log->info("{} classify: api_choice={}", Profile::kLogPrefix, api_choice);
    const auto access = get_classify_api_key(*app.store, api_choice, Profile::router_limits());
    if (!access) {
        bot.log->warn(fmt::runtime(Profile::kNoKeyWarning), api_choice);
        return intent::NewTask{};
    }
    const auto prompt =
        router_user_prompt(bot.state.get_chat_history(chat), build_task_context(*app.store), text);
    auto reply = llm_providers::provider_selection::call_llm_api(*access, router_prompt(), prompt, kRouterMaxTokens);
    if (!reply) {
        bot.log->warn("{} LLM classify call failed ({}): {} — defaulting to new_task", Profile::kLogPrefix,
                      api_choice, reply.error());
        return intent::NewTask{};
    }
    bot.log->info("{} classify raw response: {}", Profile::kLogPrefix,
                  core::text_cut::head_bytes(reply->text, kLoggedReplyBytes));
    return parse_llm_intent(*app.store, reply->text);
}

template <class Profile>
ChatIntent classify(const BotApp& app, const typename Profile::Key& chat, std::string_view text) {
    if (auto command = command_intent(text)) return *command;
    return llm_classify<Profile>(app, chat, text);
}

}  // namespace engine::chat_bot
