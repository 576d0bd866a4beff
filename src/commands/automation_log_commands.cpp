/*
 * Command bodies for an automation's recorded events. Three hand the application to the summary
 * engine for model work. The other four run a log-repository function on the connection through
 * on_store. Every body except the bulk update reads the automationId argument, and every failure
 * passes through TRY unchanged.
 */
#include "commands/automation_log_commands.hpp"

#include <SQLiteCpp/Database.h>

#include "engine/automation_summary_engine/automation_summary_engine.hpp"
#include "repository/automation_log_repository/automation_log_repository.hpp"

namespace commands::automation_log_commands {
namespace {

namespace logs = repository::automation_log_repository;
namespace summary = engine::automation_summary_engine;
using nlohmann::ordered_json;

std::int64_t automation_id(const Invocation& call) { return call.arg<std::int64_t>("automationId"); }

// Runs a repository operation on the connection and answers its value as JSON.
template <class Operation>
core::Result<ordered_json> on_store(const Invocation& call, Operation operation) {
    // The id is decoded before the connection is taken, so argument decoding happens outside the
    // lock.
    const auto id = automation_id(call);
    // Every operation, whether it reads or processes, runs under db_mut. Its value must convert to
    // ordered_json for the next line.
    auto value = TRY(call.app().db_mut([&](SQLite::Database& db) { return operation(db, id); }));
    return ordered_json(std::move(value));
}

}  // namespace

core::Result<ordered_json> process_automation_events_with_llm(const Invocation& call) {
    // Only the generalized script of the processing result is answered; the rest of that result is
    // dropped.
    return TRY(summary::process_automation_with_llm(call.app(), automation_id(call))).script;
}

core::Result<ordered_json> generate_automation_summary_with_llm(const Invocation& call) {
    return TRY(summary::generate_automation_summary_with_llm(call.app(), automation_id(call)));
}

core::Result<ordered_json> update_all_automations_with_summaries(const Invocation& call) {
    return TRY(summary::update_all_automations_with_summaries(call.app()));
}

core::Result<ordered_json> process_automation_logs(const Invocation& call) {
    return on_store(call, logs::process_activity_logs_for_automation);
}

core::Result<ordered_json> get_automation_logs(const Invocation& call) {
    return on_store(call, logs::get_automation_logs);
}

core::Result<ordered_json> get_automation_summary(const Invocation& call) {
    return on_store(call, logs::generate_automation_summary);
}

core::Result<ordered_json> get_llm_script(const Invocation& call) { return on_store(call, logs::generate_llm_script); }

}  // namespace commands::automation_log_commands
