/*
 * Takes one queued message through its chat's worker. process_message either completes a pending
 * pre-task request or records the text and classifies it, and act_on_intent carries out the
 * intent. The task helpers create a task, store a schedule when one is asked for, run the task and
 * reply from the run's outcome. ChatTurn gives every step the app, token, chat and bot instance.
 * run_for_chat is the only code here that takes the run slot, and it names the chat's pending run
 * only while it holds the lease.
 */
#pragma once
// The handling of one queued chat message in the chat's worker: a pending
// question's answer, the history, the intent and what it asks for, up to the
// last reply. Task runs take the run slot themselves, so the chat's pending run
// names exactly the run the slot admitted for it.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/controls.hpp"
#include "engine/automation_agent_engine/run_slot.hpp"
#include "engine/chat_bot/bot.hpp"
#include "engine/chat_bot/chat_intent.hpp"
#include "engine/chat_bot/completion_reply.hpp"
#include "engine/chat_bot/message_text.hpp"
#include "engine/chat_bot/router.hpp"
#include "repository/automation_repository.hpp"
#include "repository/schedule_repository/bot_schedule.hpp"

namespace engine::chat_bot {

inline constexpr std::string_view kRunActiveText = "A task is currently running.";
inline constexpr std::string_view kStartingText = "Got it — starting now...";

// One message in its chat, with the operations every step needs.
template <class Profile>
class ChatTurn {
public:
    using Key = typename Profile::Key;

    // app and token are references set from the item's members, while chat is held by value.
    ChatTurn(const QueuedMessage<typename Profile::Message>& item, Key chat)
        : app(item.app), token(item.token), chat(std::move(chat)), bot(Bot<Profile>::instance()) {}

    // Sends; a failed send changes nothing here.
    void reply(std::string_view text) const { (void)Profile::send(token, chat, text); }

    // Recorded in the history as the assistant's, then sent.
    void recorded_reply(std::string_view text) const {
        bot.state.record_message(chat, "assistant", std::string(text));
        reply(text);
    }

    const BotApp& app;
    const std::string& token;
    const Key chat;
    Bot<Profile>& bot;
};

// Runs the automation under a lease of the run slot, with the chat named in the
// pending run from the moment the slot admitted the run until it ended; fails
// with kRunInProgressText, running nothing, while another run holds the slot.
template <class Profile>
core::Result<void> run_for_chat(const ChatTurn<Profile>& turn, std::int64_t automation_id,
                                const std::optional<std::string>& instructions) {
    // A refused take returns its error as is, so refused_for_active_run can recognise it later.
    auto lease = automation_agent_engine::RUN_SLOT().take();
    if (!lease) return core::fail(lease.error());
    const auto run = lease->number();
    // Set only after the slot admitted the run, so the pending run never names a run that was
    // refused; the intake reads it to route questions and answers to this chat.
    turn.bot.state.set_pending_run({.chat = turn.chat, .token = turn.token, .run = run});
    // run() overwrites this on every path that returns, and on a throw it is never read.
    core::Result<void> outcome = core::fail(std::string(automation_agent_engine::kNoOutcomeText));
    try {
        outcome = turn.app.runs->run(*lease, automation_id, instructions);
    } catch (...) {
        turn.bot.state.clear_pending_run(run);
        throw;
    }
    // Cleared before give_back, so the pending run no longer names this chat by the time the slot
    // is free.
    turn.bot.state.clear_pending_run(run);
    std::move(*lease).give_back(outcome);
    return outcome;
}

// A refusal is told apart from a run's own failure only by this exact error text.
inline bool refused_for_active_run(const core::Result<void>& outcome) {
    return !outcome && outcome.error() == automation_agent_engine::kRunInProgressText;
}

template <class Profile>
std::string completion_reply(const ChatTurn<Profile>& turn, std::int64_t automation_id) {
    // The profile's completion_text is the tidy step applied to a stored completion message.
    return build_completion_reply(*turn.app.store, automation_id, &Profile::completion_text);
}

// Plans a task from the request; the automation's id, or none after the
// failure reply. `failed_line` is the Warn line of a generation without success.
template <class Profile>
std::optional<std::int64_t> create_task(const ChatTurn<Profile>& turn, const std::string& request,
                                        std::string_view failed_line) {
    // There are three failure shapes with three replies: a failed call is logged as an error, a
    // generation without success is logged with failed_line (with "Unknown error" when it gives
    // none), and a success with no automation id is replied to but not logged.
    auto generated = turn.app.runs->generate(request, task_name(request));
    if (!generated) {
        turn.bot.log->error("{} generate_synthetic_automation error: {}", Profile::kLogPrefix, generated.error());
        turn.reply(fmt::format("Task failed: {}", generated.error()));
        return std::nullopt;
    }
    if (!generated->success) {
        const auto error = generated->error.value_or("Unknown error");
        turn.bot.log->warn("{} {}: {}", Profile::kLogPrefix, failed_line, error);
        turn.reply(fmt::format("Couldn't create task: {}", error));
        return std::nullopt;
    }
    if (!generated->automation_id) {
        turn.reply("Task was created but couldn't be started.");
        return std::nullopt;
    }
    return generated->automation_id;
}

template <class Profile>
void run_new_task_and_reply(const ChatTurn<Profile>& turn, const std::string& request) {
    const auto automation_id = create_task(turn, request, "Synthetic generation failed");
    if (!automation_id) return;
    const auto outcome = run_for_chat(turn, *automation_id, std::nullopt);
    // Checked before success, so a refused run, which ran nothing, gets the busy text instead of a
    // failure reply.
    if (refused_for_active_run(outcome)) return turn.reply(kRunActiveText);
    if (outcome) return turn.reply(completion_reply(turn, *automation_id));
    turn.bot.log->error("{} New task execution failed: {}", Profile::kLogPrefix, outcome.error());
    turn.reply(fmt::format("Task failed: {}", outcome.error()));
}

template <class Profile>
void run_saved_with_instructions_and_reply(const ChatTurn<Profile>& turn, std::int64_t automation_id,
                                           const std::string& instructions) {
    // The whole message text becomes the run's extra instructions.
    const auto outcome = run_for_chat(turn, automation_id, instructions);
    if (refused_for_active_run(outcome)) return turn.reply(kRunActiveText);
    if (outcome) return turn.reply(completion_reply(turn, automation_id));
    turn.bot.log->error("{} ContinueTask {} failed: {}", Profile::kLogPrefix, automation_id, outcome.error());
    turn.reply(fmt::format("Task failed: {}", outcome.error()));
}

template <class Profile>
void run_and_schedule_task_and_reply(const ChatTurn<Profile>& turn, const std::string& request,
                                     const ScheduleInfo& schedule) {
    const auto automation_id = create_task(turn, request, "Scheduled task generation failed");
    if (!automation_id) return;
    // The recurrence days are copied element by element into int32 values; an absent list stays
    // absent.
    std::optional<std::vector<std::int32_t>> days;
    if (schedule.recurrence_days) days.emplace(schedule.recurrence_days->begin(), schedule.recurrence_days->end());
    const auto stored = repository::schedule_repository::create_bot_schedule(
        *turn.app.store, *automation_id, schedule.recurrence_type, days,
        static_cast<std::int32_t>(schedule.execution_hour));
    // A failed schedule is logged and the chat is told, but the task still runs; stored then
    // decides the wording of the final reply.
    if (stored) {
        turn.bot.log->info("{} Created schedule {} for automation {} ({})", Profile::kLogPrefix, *stored,
                           *automation_id, schedule.label);
        // schedule_changed is emitted only after a successful store.
        turn.app.events->emit("schedule_changed", nlohmann::json{{"action", "created"}});
    } else {
        turn.bot.log->warn("{} Schedule creation failed for automation {}: {}", Profile::kLogPrefix, *automation_id,
                           stored.error());
        turn.reply(Profile::kSchedulingFailedNotice);
    }
    // This runs whether or not the schedule was stored, and a refused run gets only the busy text
    // after the schedule already exists.
    const auto outcome = run_for_chat(turn, *automation_id, std::nullopt);
    if (refused_for_active_run(outcome)) return turn.reply(kRunActiveText);
    // Only a stored schedule is announced as scheduled.
    if (outcome && !stored) return turn.reply(completion_reply(turn, *automation_id));
    // For example, a stored schedule labelled "daily at 9" with a run that completed with message
    // m gives "Done. m", a blank line, then kScheduledMark followed by "daily at 9".
    if (outcome)
        return turn.reply(
            fmt::format("{}\n\n{}{}", completion_reply(turn, *automation_id), Profile::kScheduledMark, schedule.label));
    turn.bot.log->error("{} Scheduled task execution failed: {}", Profile::kLogPrefix, outcome.error());
    // Only a stored schedule is still active.
    if (stored)
        return turn.reply(fmt::format("Task failed: {}\n\nSchedule is still active: {}", outcome.error(), schedule.label));
    turn.reply(fmt::format("Task failed: {}", outcome.error()));
}

template <class Profile>
void send_automation_list(const ChatTurn<Profile>& turn) {
    auto automations = turn.app.store->db([](SQLite::Database& db) {
        return repository::automation_repository::get_automations_paginated(
            db, std::numeric_limits<std::int64_t>::max(), 0);
    });
    // A failed read and an empty list both get the "No saved tasks yet." reply.
    if (!automations || automations->first.empty()) return turn.reply("No saved tasks yet.");
    std::string lines;
    // Numbered from 1, one per line: tasks A and B give "1. A", a line break, then "2. B".
    for (std::size_t i = 0; i < automations->first.size(); ++i) {
        if (i > 0) lines += '\n';
        lines += fmt::format("{}. {}", i + 1, automations->first[i].name);
    }
    turn.reply(fmt::format("{}\n\n{}\n\nSend the name or describe a new task.", Profile::kSavedTasksHeading, lines));
}

// Carries out the intent; task operations end when their run has ended and
// its reply is sent. While any run is active no task is created or started.
template <class Profile>
void act_on_intent(const ChatTurn<Profile>& turn, const std::string& text, const ChatIntent& chosen) {
    // Guards each intent that starts a task. It tells the chat a run is active and returns false
    // while the engine reports a run. A run that begins after this check is still refused by
    // run_for_chat's slot take.
    const auto starts_task = [&] {
        if (!automation_agent_engine::is_running()) return true;
        turn.recorded_reply(kRunActiveText);
        return false;
    };
    std::visit(
        [&](const auto& intent) {
            using Intent = std::decay_t<decltype(intent)>;
            if constexpr (std::is_same_v<Intent, intent::Help>) {
                turn.recorded_reply(Profile::kHelpText);
            } else if constexpr (std::is_same_v<Intent, intent::List>) {
                send_automation_list(turn);
            } else if constexpr (std::is_same_v<Intent, intent::Status>) {
                turn.recorded_reply(automation_agent_engine::is_running() ? kRunActiveText
                                                                          : "Vestrel is idle — no task running.");
            } else if constexpr (std::is_same_v<Intent, intent::Stop>) {
                // stop() reports nothing, so "Task stopped." is sent whether or not a run was
                // active.
                turn.app.runs->stop();
                turn.recorded_reply("Task stopped.");
            } else if constexpr (std::is_same_v<Intent, intent::ContinueTask>) {
                if (!starts_task()) return;
                // The run is started only after this reply is recorded and sent.
                turn.recorded_reply(fmt::format("Got it — continuing \"{}\"...", intent.automation_name));
                run_saved_with_instructions_and_reply(turn, intent.automation_id, text);
            } else if constexpr (std::is_same_v<Intent, intent::QuickReply>) {
                turn.recorded_reply(intent.reply);
            } else if constexpr (std::is_same_v<Intent, intent::NeedsClarification>) {
                // The question is recorded and the request saved before the question is sent, so
                // the chat's next queued message is taken as its answer.
                turn.bot.state.record_message(turn.chat, "assistant", intent.question);
                turn.bot.state.set_pending_request({.chat = turn.chat, .request = text});
                turn.reply(intent.question);
            } else if constexpr (std::is_same_v<Intent, intent::NewTask>) {
                if (!starts_task()) return;
                turn.recorded_reply(kStartingText);
                run_new_task_and_reply(turn, text);
            } else {
                // Every ChatIntent alternative not matched above lands here and must have a
                // schedule member for this to compile.
                if (!starts_task()) return;
                turn.recorded_reply(
                    fmt::format("Got it — running it now and scheduling: {}.", intent.schedule.label));
                run_and_schedule_task_and_reply(turn, text, intent.schedule);
            }
        },
        chosen);
}

// The sender was checked and answers to a running task were routed at the
// intake (intake.hpp); this is the rest, in the chat's worker.
template <class Profile>
void process_message(const QueuedMessage<typename Profile::Message>& item) {
    // The text is read again with the same cut used at intake, and a message without text ends
    // here.
    const auto text = message_text<Profile>(item.message);
    if (!text) return;
    const ChatTurn<Profile> turn(item, Profile::chat_of(item.message));
    // take_pending_request removes the request, so it answers exactly one message; that answer is
    // neither recorded in the history nor classified.
    if (auto original = turn.bot.state.take_pending_request(turn.chat)) {
        turn.bot.log->info("{} Got pre-task clarification from {} {}", Profile::kLogPrefix, Profile::kChatNoun,
                           turn.chat);
        // A run active at this point drops the pending request along with this answer.
        if (automation_agent_engine::is_running()) return turn.reply(kRunActiveText);
        turn.reply(kStartingText);
        // The answer is joined to the original request: "book a table" and "for two at 8" give
        // "book a table — for two at 8".
        return run_new_task_and_reply(turn, fmt::format("{} — {}", *original, *text));
    }
    // The message is recorded as the user's before classify reads the chat's history.
    turn.bot.state.record_message(turn.chat, "user", *text);
    act_on_intent(turn, *text, classify<Profile>(item.app, turn.chat, *text));
}

}  // namespace engine::chat_bot
