#include "commands/recording_commands.hpp"

#include <SQLiteCpp/Database.h>
#include <fmt/format.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/openai_codex_oauth/credentials.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "engine/automation_summary_engine/automation_summary_engine.hpp"
#include "repository/activity_log_repository.hpp"
#include "repository/automation_repository.hpp"
#include "repository/user_auth_repository.hpp"
#include "settings/access.hpp"
#include "window_details_collector/macos/keyboard_monitor/keyboard_monitor.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace commands::recording_commands {
namespace {

namespace ax = window_details_collector::macos::macos_accessibility_engine;
namespace automations = repository::automation_repository;
namespace summary = engine::automation_summary_engine;
using nlohmann::ordered_json;

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel");
    return log;
}

core::Result<void> check_credential(const configuration::state::ServiceAccess& app) {
    const std::string choice = settings::access::read_setting_value(app, "api_choice");
    const auto present = [&](const char* key) { return !settings::access::read_setting_value(app, key).empty(); };
    if (choice == "grok") {
        if (!present("api_key_grok"))
            return core::fail("Grok API key is not configured. Please add your Grok API key in settings.");
    } else if (choice == "proxy") {
        const std::string user = settings::access::read_setting_value(app, "user_id");
        if (user.empty()) return core::fail("User not authenticated. Please login first to use the proxy API.");
        auto token = app.db(
            [&](SQLite::Database& db) { return repository::user_auth_repository::get_valid_auth_token(db, user); });
        if (!token) return core::fail(fmt::format("Failed to check auth token: {}", token.error()));
        if (!*token) return core::fail("Authentication expired. Please login again to use the proxy API.");
    } else if (choice == "openai") {
        if (!present("api_key_open_ai"))
            return core::fail("OpenAI API key is not configured. Please add your OpenAI API key in settings.");
    } else if (choice == "openai-codex") {
        if (!auth::openai_codex_oauth::load(app))
            return core::fail("Not signed in to ChatGPT. Open Settings → ChatGPT (Subscription) and sign in.");
    } else if (choice == "claude-subscription") {
        if (!present("api_key_claude_oauth"))
            return core::fail(
                "Claude OAuth token is not configured. Run `claude setup-token` in your terminal and paste the "
                "token into Settings → Claude (Subscription).");
    } else if (!present("api_key_claude")) {
        return core::fail("Claude API key is not configured. Please add your Claude API key in settings.");
    }
    logger()->info("✅ API key validation successful for provider: {}", choice);
    return {};
}

ordered_json recording_status(bool recording, bool processing, std::int64_t id) {
    return {{"isRecording", recording}, {"isProcessing", processing}, {"automationId", id}};
}

// The page shows its progress overlay from the "processing" status until a
// closing one arrives, so every way out after the first sends exactly one.
class ProcessingStatus {
public:
    ProcessingStatus(const Invocation& call, std::int64_t id) : call_(call), id_(id) {
        auto status = recording_status(false, true, id_);
        status["status"] = "Processing automation events with AI...";
        call_.app().events().emit("recording_status", status);
        logger()->info("Emitted processing started event for automation ID: {}", id_);
    }
    void end(const char* text, std::optional<std::string> error = std::nullopt) {
        if (ended_) return;
        ended_ = true;
        auto status = recording_status(false, false, id_);
        status["status"] = text;
        if (error) status["error"] = *error;
        call_.app().events().emit("recording_status", status);
    }
    void fail(const std::string& error) { end("Automation processed with errors", error); }

private:
    const Invocation& call_;
    std::int64_t id_;
    bool ended_ = false;
};

std::optional<std::int64_t> take_opened_recording() {
    auto& opened = RECORDING_AUTOMATION_ID();
    std::lock_guard lock(opened.mutex);
    return std::exchange(opened.value, std::nullopt);
}

// Counts the switch-ons, so that a late switch-off never ends a newer recording.
std::atomic<std::uint64_t>& recorder_switch_ons() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

void switch_recorder_on() {
    ++recorder_switch_ons();
    ax::set_recording_enabled(true);
}

// The recorder goes off now and twice more 10 ms later, on a runtime timer, for
// callbacks that were still on their way.
void switch_recorder_off() {
    ax::set_recording_enabled(false);
    logger()->info("🛑 First attempt to stop recording complete");
    auto timer = std::make_shared<boost::asio::steady_timer>(core::runtime().io(), std::chrono::milliseconds(10));
    timer->async_wait([timer, switch_ons = recorder_switch_ons().load()](const boost::system::error_code&) {
        if (recorder_switch_ons() != switch_ons) return;
        ax::set_recording_enabled(false);
        logger()->info("🛑 Second attempt to stop recording complete");
        ax::set_recording_enabled(false);
        logger()->info("🛑 Third attempt to stop recording complete - recording should now be definitively stopped");
    });
}

// What the analysis leaves when it fails: one step saying the recording started.
std::string placeholder_script(std::int64_t id, const std::string& name) {
    const ordered_json script = {
        {"automation_id", id},
        {"name", name},
        {"steps",
         {{{"step_number", 1},
           {"timestamp", core::time::now_rfc3339_local()},
           {"app_name", "System"},
           {"action", "Started automation recording"},
           {"element_info", nullptr},
           {"screen_context", "Automation interface"},
           {"raw_action", nullptr}}}},
    };
    return script.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

core::Result<ordered_json> analysis_failed(const Invocation& call, ProcessingStatus& processing,
                                           const entity::automation::Automation& automation, const std::string& error) {
    logger()->error("Failed to process automation with LLM: {}", error);
    auto stored = call.app().db_mut([&](SQLite::Database& db) {
        return automations::update_generalized_script(db, automation.id, placeholder_script(automation.id, automation.name),
                                                      "Error processing automation");
    });
    if (!stored) return core::fail(fmt::format("Database error: Failed to update automation: {}", stored.error()));
    logger()->info("Updated with placeholder for failed automation ID: {}", automation.id);
    processing.fail(fmt::format("LLM processing failed: {}", error));
    logger()->info("Emitted processing error event for automation ID: {}", automation.id);
    ax::set_recording_enabled(false);
    logger()->info("✅ stop_recording_automation completed - final recording state check done");
    return automation.id;
}

core::Result<ordered_json> analysis_succeeded(const Invocation& call, ProcessingStatus& processing, std::int64_t id,
                                              const summary::GeneralizedScript& script) {
    logger()->info(
        "Successfully processed automation {} with LLM filtering, JSON size: {} bytes, {} questions generated", id,
        script.script.size(), script.questions.size());
    if (auto description = summary::generate_automation_summary_with_llm(call.app(), id)) {
        logger()->info("Successfully generated human-readable summary for automation {}", id);
        auto stored = call.app().db_mut(
            [&](SQLite::Database& db) { return automations::update_nl_description(db, id, *description); });
        if (!stored)
            return core::fail(fmt::format("Database error: Failed to update automation: {}", stored.error()));
    } else {
        logger()->error("Failed to generate human-readable summary: {}", description.error());
    }
    processing.end("Automation processed successfully");
    logger()->info("Emitted processing complete event for automation ID: {}", id);
    if (script.questions.empty()) {
        logger()->info("No intake questions needed for automation {}", id);
        return id;
    }
    logger()->info("Using {} intake questions generated during script analysis", script.questions.size());
    auto automation =
        TRY(call.app().db([&](SQLite::Database& db) { return automations::get_automation_by_id(db, id); }));
    if (!automation) return core::fail("Failed to retrieve updated automation");
    call.app().events().emit("intake_wizard_open", ordered_json{{"automationId", id},
                                                                {"name", automation->name},
                                                                {"objective", automation->objective},
                                                                {"questions", script.questions}});
    return id;
}

std::string text_member(const nlohmann::json& object, const char* key, std::string fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Without a recording of this process (one started before a restart, say) the
// newest automation is taken, but only while no script was made for it and the
// recorder wrote activity for it: anything else was written by hand, made from
// a prompt (those have no script either) or processed before, and would be
// overwritten.
core::Result<entity::automation::Automation> newest_unprocessed_automation(const Invocation& call) {
    logger()->warn("No current automation ID found, falling back to most recently created automation");
    const auto latest = call.app().db([](SQLite::Database& db) { return automations::latest_automation_id(db); });
    if (!latest) return core::fail(fmt::format("Failed to get most recent automation: {}", latest.error()));
    auto automation =
        TRY(call.app().db([&](SQLite::Database& db) { return automations::get_automation_by_id(db, *latest); }));
    if (!automation) return core::fail(fmt::format("Automation with ID {} not found", *latest));
    if (!automation->generalized_script.empty()) return core::fail("No automation recording was started");
    const bool recorded = TRY(call.app().db([&](SQLite::Database& db) {
        return repository::activity_log_repository::has_activity_for_automation(db, automation->id);
    }));
    if (!recorded) return core::fail("No automation recording was started");
    return *automation;
}

}  // namespace

core::Guarded<std::optional<std::int64_t>>& RECORDING_AUTOMATION_ID() {
    static core::Guarded<std::optional<std::int64_t>> value;
    return value;
}

core::Result<ordered_json> start_recording_automation(const Invocation& call) {
    const auto name = call.arg<std::string>("name");
    const auto objective = call.arg<std::string>("objective");
    logger()->info("🟢 start_recording_automation called with name: {}, objective: {}",
                   core::text_cut::echo(name), core::text_cut::echo(objective));
    TRY_VOID(check_credential(call.app()));
    const std::int64_t id = TRY(call.app().db_mut(
        [&](SQLite::Database& db) { return automations::save_automation(db, name, objective, "", ""); }));
    ax::set_current_automation_id(id);
    {
        auto& opened = RECORDING_AUTOMATION_ID();
        std::lock_guard lock(opened.mutex);
        opened.value = id;
    }
    switch_recorder_on();
    call.app().events().emit("recording_status", recording_status(true, false, id));
    logger()->info("✅ start_recording_automation completed successfully - recording is now active");
    return nullptr;
}

core::Result<ordered_json> stop_recording_automation(const Invocation& call) {
    logger()->info("stop_recording_automation called - beginning to process automation");
    // Read before the recorder goes off, which clears it; the opened recording
    // outlives a switch-off of the recorder alone.
    const auto current = ax::get_current_automation_id();
    const auto opened = take_opened_recording();
    switch_recorder_off();
    std::optional<entity::automation::Automation> automation;
    if (const auto recorded = current ? current : opened) {
        logger()->info("Using stored automation ID from recording session: {}", *recorded);
        automation = TRY(
            call.app().db([&](SQLite::Database& db) { return automations::get_automation_by_id(db, *recorded); }));
        if (!automation) return core::fail(fmt::format("Automation with ID {} not found", *recorded));
    } else {
        automation = TRY(newest_unprocessed_automation(call));
    }
    const std::int64_t id = automation->id;
    logger()->info("Processing automation ID: {}, Name: {}", id, core::text_cut::echo(automation->name));
    ProcessingStatus processing{call, id};
    auto script = summary::process_automation_with_llm(call.app(), id);
    auto processed = script ? analysis_succeeded(call, processing, id, *script)
                            : analysis_failed(call, processing, *automation, script.error());
    if (!processed) processing.fail(processed.error());
    return processed;
}

core::Result<ordered_json> record_single_activity(const Invocation&) {
    switch_recorder_on();
    logger()->info("✅ Recording started - actions will be saved automatically in real-time");
    return nullptr;
}

core::Result<ordered_json> stop_recording(const Invocation&) {
    ax::set_recording_enabled(false);
    logger()->info("Recording stopped - data collection is now paused");
    return nullptr;
}

core::Result<ordered_json> murvik_add_event(const Invocation& call) {
    const auto recording_id = call.arg<std::string>("recordingId");
    const auto event_index = call.arg<std::int32_t>("eventIndex");
    const auto& event = call.json_arg("event");
    const std::string action_type = text_member(event, "action_type", "unknown");
    logger()->info("📥 Received Murvik event {} for recording {}: {}", event_index, recording_id, action_type);

    const nlohmann::json element =
        event.is_object() && event.contains("element") ? event["element"] : nlohmann::json();
    const std::string element_name = text_member(element, "name", "");
    const std::string element_type = text_member(element, "element_type", "");
    const std::string element_value = text_member(element, "value", "");
    const std::string input = text_member(event, "value", element_value);
    const bool keys = action_type.find("key") != std::string::npos || action_type.find("type") != std::string::npos;

    auto stored = call.app().db_mut([&](SQLite::Database& db) -> core::Result<int> {
        const auto recent = TRY(automations::most_recent_created_since(db, core::time::now() - std::chrono::hours(1)));
        return repository::activity_log_repository::save_activity_item(
            db, {.timestamp = text_member(event, "timestamp", core::time::now_rfc3339_utc()),
                 .user_id = "murvik_user",
                 .window_title = text_member(event, "window_title", "Unknown"),
                 .window_app_name = text_member(event, "app_name", "Unknown"),
                 .interval_length = 1,
                 .os_details = "Windows Murvik",
                 .similarity_percentage_to_previous_ocr_text = "0",
                 .full_activity_text = fmt::format("{} - {}", action_type, element_name),
                 .keypress_count = keys ? 1u : 0u,
                 .element_tree_dump = element.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                 .detected_actions = fmt::format("Action: {} | Element: {} ({}) | Value: {} | Input: {}",
                                                 action_type, element_name, element_type, element_value, input),
                 .automation_id = recent});
    });
    if (!stored) return core::fail(fmt::format("Failed to save event: {}", stored.error()));
    logger()->info("✅ Stored Murvik event {} in database", event_index);
    return nullptr;
}

core::Result<ordered_json> sync_murvik_configuration(const Invocation&) {
    return "Configuration sync not needed on this platform";
}

core::Result<ordered_json> start_keyboard_monitoring(const Invocation&) {
    TRY_VOID(window_details_collector::macos::keyboard_monitor::start_keyboard_monitoring());
    return "Keyboard monitoring started successfully";
}

}  // namespace commands::recording_commands
