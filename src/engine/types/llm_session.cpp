/*
 * Holds one run's conversation, whose first message is always the system prompt. That prompt is
 * rebuilt from the base prompt, plus an optional command block, when the front application
 * changes. User and assistant messages are appended at the end. Only the newest two non-system
 * messages are handed out for the API call.
 */
#include "engine/types/llm_session.hpp"

#include <algorithm>
#include <utility>

#include "core/text_cut.hpp"

namespace engine::types {

LLMSession::LLMSession(std::string id, std::string system_prompt, std::string first_user_message)
    : session_id(std::move(id)), base_system_prompt(system_prompt) {
    messages.push_back({"system", std::move(system_prompt)});
    messages.push_back({"user", std::move(first_user_message)});
}

void LLMSession::set_base_system_prompt(std::string prompt) {
    // at(0) throws on an empty session. Resetting current_app makes the next apply_app_commands
    // rebuild the message even for the same application.
    messages.at(0).content = prompt;
    base_system_prompt = std::move(prompt);
    current_app.reset();
}

void LLMSession::apply_app_commands(const std::optional<std::string>& app_name,
                                    const std::optional<std::string>& commands) {
    const bool no_current = !current_app || current_app->empty();
    // With a name, the rebuild is skipped when it equals current_app. Without a name, it is
    // skipped when there is no current application or its name is empty. With current "Mail", a
    // call for "Mail" keeps the old block even if `commands` differ.
    if (app_name ? app_name == current_app : no_current) return;

    std::string system = base_system_prompt;
    if (commands) {
        system += "\n## APP-SPECIFIC COMMANDS AVAILABLE\n";
        system +=
            "\u26A0\uFE0F The following commands are available ONLY for this application and are MORE "
            "RELIABLE than clicking UI elements:\n";
        system += *commands;
        system += "\n";
    }
    messages.at(0).content = std::move(system);
    // The name is stored even without commands, so a command-less application also blocks rebuilds
    // until the application changes.
    current_app = app_name;
}

core::Result<std::string> LLMSession::system_prompt() const {
    if (messages.empty()) return core::fail(std::string(kEmptySessionText));
    return messages.front().content;
}

void LLMSession::add_user_message(std::string text) { messages.push_back({"user", std::move(text)}); }

void LLMSession::add_assistant_response(std::string_view text) {
    messages.push_back({"assistant", core::text_cut::echo(text)});
}

std::vector<Message> LLMSession::get_messages_for_api() const {
    const std::size_t n = messages.size();
    // With n=2, first = 3-2 = 1, which sends the first user message alone. With n=5, first = 3,
    // which sends messages 3 and 4. With n of 0 or 1, first = 1 >= n, which sends nothing.
    const std::size_t first = std::max<std::size_t>(n, 3) - 2;
    if (first >= n) return {};
    return {messages.begin() + static_cast<std::ptrdiff_t>(first), messages.end()};
}

}  // namespace engine::types
