/*
 * Turns a chat message into a ChatIntent. command_intent matches fixed command words.
 * parse_llm_intent reads the router model's JSON reply and falls back to NewTask whenever the
 * reply cannot be read. The router's user prompt combines the chat history, build_task_context's
 * block of recent runs and the message. Both that block and continue_task read execution runs
 * through app.db. task_name shortens a request to a few words for naming a task.
 */
#include "engine/chat_bot/chat_intent.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "core/replace_all.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "repository/automation_execution_repository.hpp"

namespace engine::chat_bot {

namespace {

// Defines the JSON shapes that parse_llm_intent and schedule_info read, so any renamed field or
// intent here must be renamed there too.
constexpr std::string_view kRouterPrompt = R"PROMPT(You are a routing classifier for a desktop automation assistant. Given the conversation history, recent automation tasks, and the new message, decide what to do.

RESPOND WITH ONLY valid JSON, no markdown fences.

Four possible intents:

1. "quick_reply" — Use for anything that does NOT require touching the user's computer:
- Greetings, thanks, farewells
- Jokes, riddles, trivia, general knowledge, follow-up chat ("another one", "tell me more")
- Questions about the assistant or what it can do
- Anything answerable from memory without a desktop action
Use the conversation history to recognise conversational follow-ups.
Format: {"intent":"quick_reply","reply":"<your response>","confidence":0.9}

2. "new_task" — The user wants the agent to DO something on their computer:
open apps, navigate websites, send emails, create files, run scripts, etc.
Basic format: {"intent":"new_task","confidence":0.9}
SCHEDULE DETECTION: If the message includes recurring language ("every day", "every morning",
"daily", "every weekday", "every Monday", "each week", "weekly", "every hour", etc.),
add a "schedule" field:
{"intent":"new_task","schedule":{"recurrence_type":"daily","execution_hour":9,"label":"Daily at 9am"},"confidence":0.9}
recurrence_type must be one of: "daily" | "weekdays" | "weekly"
execution_hour: 0-23 (infer from context, default 9 if not specified)
For "weekly" only, add "recurrence_days":[1,3,5] (0=Sun,1=Mon,...,6=Sat)
label: short human-readable description of the schedule (e.g. "Weekdays at 8am", "Mon/Wed/Fri at 10am")

3. "continue_task" — The user wants to RE-RUN or MODIFY a previous DESKTOP AUTOMATION task.
ONLY use when a recent automation task exists AND the user clearly wants to repeat/tweak it.
NEVER use when the prior conversation was chat/jokes/conversation.
Format: {"intent":"continue_task","confidence":0.9}

4. "needs_clarification" — It is clearly a desktop task but a critical detail is missing.
Format: {"intent":"needs_clarification","question":"<specific question>","confidence":0.9}

Rules:
- If unsure whether it needs the desktop, prefer quick_reply over new_task.
- needs_clarification ONLY if a genuinely critical detail is missing (who, what, where).
- continue_task ONLY for desktop task repeats/modifications, never for chat continuations.
- Use the conversation history first — if the last exchange was chat, treat follow-ups as chat.
- When schedule is detected, ALWAYS include the schedule field — do not strip it.)PROMPT";

constexpr std::string_view kDefaultQuickReply = "Hey! What would you like me to do?";
constexpr std::string_view kClarificationQuestion = "Could you provide more details?";
// A run's completion message is cut to this many bytes in the task context.
constexpr std::size_t kResultBytes = 120;
constexpr int kRecentRuns = 3;

// A JSON integer within the signed 64-bit range, clamped to [low, high]; none
// for anything else (fractions and floats such as 14.0 included).
std::optional<std::uint32_t> clamped_integer(const nlohmann::json& value, std::int64_t low, std::int64_t high) {
    std::int64_t number = 0;
    // Non-negative JSON integers may be stored unsigned, so they are checked against INT64_MAX
    // first: 18446744073709551615 gives none.
    if (value.is_number_unsigned()) {
        const auto unsigned_number = value.get<std::uint64_t>();
        if (unsigned_number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        number = static_cast<std::int64_t>(unsigned_number);
    } else if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    // Example: 25 in [0, 23] gives 23, and -2 gives 0; the clamped value always fits in 32
    // unsigned bits.
    return static_cast<std::uint32_t>(std::clamp(number, low, high));
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

ScheduleInfo schedule_info(const nlohmann::json& schedule) {
    ScheduleInfo info;
    // A missing or non-string type keeps the default "daily".
    if (auto type = string_member(schedule, "recurrence_type")) info.recurrence_type = std::move(*type);
    // A present but unreadable hour ("9am", 14.0) gives 9, the same as an absent one.
    if (auto hour = schedule.find("execution_hour"); hour != schedule.end())
        info.execution_hour = clamped_integer(*hour, 0, 23).value_or(9);
    // Only an array sets the days. Non-integer entries are dropped and others clamped: [1, 8, "x",
    // -1] gives [1, 6, 0]. An empty array gives an empty list, not none.
    if (auto days = schedule.find("recurrence_days"); days != schedule.end() && days->is_array()) {
        info.recurrence_days.emplace();
        for (const auto& day : *days)
            if (auto number = clamped_integer(day, 0, 6)) info.recurrence_days->push_back(*number);
    }
    // Falls back to the type read above, such as "weekly".
    info.label = string_member(schedule, "label").value_or(info.recurrence_type);
    return info;
}

// The name the runs query joined to a run's automation.
std::string automation_name_of(const entity::automation_execution::ExecutionRunWithSteps& entry) {
    // With no joined name, automation 42 is shown as "Task #42".
    return entry.automation_name.value_or(fmt::format("Task #{}", entry.run.automation_id));
}

// The automation of the most recent run, named; none without a readable run.
std::optional<intent::ContinueTask> most_recent_task(const configuration::state::ServiceAccess& app) {
    namespace runs = repository::automation_execution_repository;
    // Asks for one run at offset 0. A failed query or an empty page gives none, and the caller
    // then treats the message as a new task.
    auto latest = app.db([](SQLite::Database& db) { return runs::get_paginated_execution_runs_with_steps(db, 1, 0); });
    if (!latest || latest->first.empty()) return std::nullopt;
    const auto& entry = latest->first.front();
    return intent::ContinueTask{.automation_name = automation_name_of(entry), .automation_id = entry.run.automation_id};
}

// From the first "{" (or the start) to the last "}" (or the end); none when the
// last "}" stands before the first "{".
std::optional<std::string_view> json_candidate(std::string_view text) {
    // Example: `Sure: {"a":1} ok` yields `{"a":1}`. Text with no braces is passed whole and then
    // fails to parse, while "} {" gives none.
    const auto open = text.find('{');
    const auto close = text.rfind('}');
    const std::size_t from = open == std::string_view::npos ? 0 : open;
    const std::size_t to = close == std::string_view::npos ? text.size() : close + 1;
    if (to < from) return std::nullopt;
    return text.substr(from, to - from);
}

}  // namespace

std::optional<ChatIntent> command_intent(std::string_view text) {
    // The whole trimmed text must match: "  /HELP " is a command, "help me" is not.
    const std::string word = core::utf8::to_lower(core::utf8::trim(text));
    if (word == "help" || word == "/help" || word == "/start") return intent::Help{};
    if (word == "list" || word == "/list") return intent::List{};
    if (word == "status" || word == "/status") return intent::Status{};
    if (word == "stop" || word == "/stop") return intent::Stop{};
    return std::nullopt;
}

ChatIntent parse_llm_intent(const configuration::state::ServiceAccess& app, std::string_view reply) {
    // "```json" goes first, because removing "```" first would leave a stray "json".
    const std::string unfenced = core::replace_all(core::replace_all(reply, "```json", ""), "```", "");
    const auto candidate = json_candidate(core::utf8::trim(unfenced));
    if (!candidate) return intent::NewTask{};
    auto parsed = core::json_parse::parse(*candidate);
    if (!parsed || !parsed->is_object()) return intent::NewTask{};
    const auto& object = *parsed;
    const auto name = string_member(object, "intent");
    if (!name) return intent::NewTask{};
    if (*name == "quick_reply")
        return intent::QuickReply{string_member(object, "reply").value_or(std::string(kDefaultQuickReply))};
    if (*name == "needs_clarification")
        return intent::NeedsClarification{
            string_member(object, "question").value_or(std::string(kClarificationQuestion))};
    if (*name == "new_task") {
        auto schedule = object.find("schedule");
        // new_task without an object "schedule" is a plain new task.
        if (schedule == object.end() || !schedule->is_object()) return intent::NewTask{};
        return intent::ScheduledTask{schedule_info(*schedule)};
    }
    if (*name == "continue_task") {
        // With no readable run, continue_task falls through to NewTask, as do unknown intent
        // names.
        if (auto task = most_recent_task(app)) return *task;
    }
    return intent::NewTask{};
}

std::string build_task_context(const configuration::state::ServiceAccess& app) {
    namespace runs = repository::automation_execution_repository;
    auto recent = app.db([](SQLite::Database& db) {
        return runs::get_paginated_execution_runs_with_steps(db, kRecentRuns, 0);
    });
    // A failed query also yields the no-tasks text.
    if (!recent || recent->first.empty()) return "(No previous tasks)";
    std::string out;
    for (const auto& entry : recent->first) {
        const auto& run = entry.run;
        if (!out.empty()) out += '\n';
        // Each line looks like `- "Send report" (status) — Result: "…"`, with the result part only
        // when the run has a message.
        out += fmt::format("- \"{}\" ({})", automation_name_of(entry), run.status);
        if (run.completion_message)
            out += fmt::format(" — Result: \"{}\"",
                               core::text_cut::head_bytes(*run.completion_message, kResultBytes));
    }
    return out;
}

std::string_view router_prompt() { return kRouterPrompt; }

std::string router_user_prompt(std::string_view history, std::string_view tasks, std::string_view message) {
    // The message is placed inside quotes as it stands, without escaping.
    return fmt::format("Conversation history:\n{}\n\nRecent automation tasks:\n{}\n\nNew message: \"{}\"", history,
                       tasks, message);
}

std::string task_name(std::string_view request) {
    constexpr int kNameWords = 5;
    // Decoding to code points lets the loop test whole characters for white space.
    const std::u32string text = core::utf8::to_u32(request);
    std::u32string name;
    int words = 0;
    // Stops after five words. Leading, repeated and trailing white space collapses: "  open   the
    // mail app now please" becomes "open the mail app now", and a blank request gives "".
    for (std::size_t at = 0; at < text.size() && words < kNameWords;) {
        if (core::utf8::is_white_space(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !core::utf8::is_white_space(text[end])) ++end;
        if (!name.empty()) name += U' ';
        name.append(text, at, end - at);
        ++words;
        at = end;
    }
    return core::utf8::from_u32(name);
}

}  // namespace engine::chat_bot
