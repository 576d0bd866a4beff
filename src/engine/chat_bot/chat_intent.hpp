#pragma once
// What a chat message asks for: a command word, or the router model's reading
// of it. Every failure to read the model's reply is a new task, so a message
// the router cannot understand is carried out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "configuration/state.hpp"

namespace engine::chat_bot {

// A recurring schedule the message asks for.
struct ScheduleInfo {
    std::string recurrence_type = "daily";
    std::uint32_t execution_hour = 9;  // 0-23
    std::optional<std::vector<std::uint32_t>> recurrence_days;  // 0-6, 0 = Sunday
    std::string label;  // names the schedule to the user ("Weekdays at 8am")

    bool operator==(const ScheduleInfo&) const = default;
};

namespace intent {
struct Help {
    bool operator==(const Help&) const = default;
};
struct List {
    bool operator==(const List&) const = default;
};
struct Status {
    bool operator==(const Status&) const = default;
};
struct Stop {
    bool operator==(const Stop&) const = default;
};
// Re-run the automation of the most recent run with the message as instructions.
struct ContinueTask {
    std::string automation_name;
    std::int64_t automation_id = 0;
    bool operator==(const ContinueTask&) const = default;
};
struct QuickReply {
    std::string reply;
    bool operator==(const QuickReply&) const = default;
};
struct NeedsClarification {
    std::string question;
    bool operator==(const NeedsClarification&) const = default;
};
struct NewTask {
    bool operator==(const NewTask&) const = default;
};
struct ScheduledTask {
    ScheduleInfo schedule;
    bool operator==(const ScheduledTask&) const = default;
};
}  // namespace intent

using ChatIntent = std::variant<intent::Help, intent::List, intent::Status, intent::Stop, intent::ContinueTask,
                                intent::QuickReply, intent::NeedsClarification, intent::NewTask,
                                intent::ScheduledTask>;

// The command words, compared with the whole text lower-cased and trimmed:
// "help", "/help", "/start"; "list", "/list"; "status", "/status"; "stop", "/stop".
std::optional<ChatIntent> command_intent(std::string_view text);

// The model's reply as an intent (code fences and prose around the JSON object
// are tolerated). "continue_task" reads the most recent run to name its
// automation; `app` is used for nothing else.
ChatIntent parse_llm_intent(const configuration::state::ServiceAccess& app, std::string_view reply);

// The "Recent automation tasks" block: the three newest runs, one line each.
std::string build_task_context(const configuration::state::ServiceAccess& app);

// The router's system prompt.
std::string_view router_prompt();

// The router's user prompt from the history block, the task block and the message.
std::string router_user_prompt(std::string_view history, std::string_view tasks, std::string_view message);

// The first five white-space-separated words joined by single blanks.
std::string task_name(std::string_view request);

}  // namespace engine::chat_bot
