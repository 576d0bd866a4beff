/*
 * Builds the chat's closing reply from the stored runs of one automation, read through the
 * service's db callback. Only the first run returned is looked at, and only a completed run's
 * message passes through the chat's tidy function.
 */
#include "engine/chat_bot/completion_reply.hpp"

#include <fmt/format.h>

#include "repository/automation_execution_repository.hpp"

namespace engine::chat_bot {

std::string build_completion_reply(const configuration::state::ServiceAccess& app, std::int64_t automation_id,
                                   CompletionTidy tidy) {
    auto runs = app.db([&](SQLite::Database& db) {
        return repository::automation_execution_repository::get_execution_runs_by_automation(db, automation_id);
    });
    if (!runs || runs->empty()) return "Done.";
    // The first entry is the run reported; its status alone picks the reply, and an empty
    // completion message still counts as done.
    const auto& newest = runs->front();
    if (newest.status == "completed") {
        if (!newest.completion_message || newest.completion_message->empty()) return "Done.";
        return fmt::format("Done. {}", tidy(*newest.completion_message));
    }
    if (newest.status == "stopped") return "Stopped.";
    return fmt::format("Failed: {}", newest.error_message.value_or("unknown error"));
}

}  // namespace engine::chat_bot
