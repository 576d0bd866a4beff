/*
 * Builds one observation of the front application and stores it as the shared APP_STATE.
 * update_app_state starts from a copy of the stored state and collects the actionable elements by
 * process id, calling force_accessibility_refresh when there are too few. It keeps a cut element
 * tree dump, the screen and full text and any office context. It then renders the element list,
 * which replaces the display map and the element cache, and appends a screen state. The refresh
 * counters, reload set, display map, cache and state are globals, each read and written under its
 * own mutex.
 */
#include "engine/automation_agent_engine/update_app_state.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"
#include "engine/app_commands/excel_macos/sheet_context.hpp"
#include "engine/app_commands/word_macos/word_command_runner.hpp"
#include "engine/automation_agent_engine/element_cache.hpp"
#include "engine/automation_agent_engine/element_list.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/screen_summary/screen_summary.hpp"
#include "monitoring/active_windows/active_windows.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/element_dump.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/word_processor.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace detector = window_details_collector::macos::macos_action_detector_engine;
namespace accessibility = window_details_collector::macos::macos_accessibility_engine;
namespace acting = window_details_collector::macos::macos_acting_engine;
using automation_log::log_and_file;
using std::chrono::milliseconds;

// Pauses taken on the run's clock: after an app switch, after bringing a browser to the front, and
// after a reload or a no-reload refresh.
constexpr milliseconds kSwitchSettle{500};
constexpr milliseconds kFrontSettle{200};
constexpr milliseconds kReloadSettle{2000};
// A collection below these counts triggers a refresh, and browsers get the higher bar.
constexpr std::size_t kBrowserLowCount = 25;
constexpr std::size_t kOtherLowCount = 10;
constexpr std::size_t kTreeBytes = 1000;

// Matches by case-sensitive substring, so "Google Chrome" and "Microsoft Edge" count as browsers.
bool is_browser(std::string_view app_name) {
    static constexpr std::array<std::string_view, 4> kBrowsers{"Chrome", "Safari", "Firefox", "Edge"};
    for (auto browser : kBrowsers)
        if (app_name.find(browser) != std::string_view::npos) return true;
    return false;
}

std::string elapsed_text(core::Clock& clock, std::chrono::steady_clock::time_point since) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steady_now() - since);
    return fmt::format("{}ms", ms.count());
}

// The sleep's result is discarded, so the caller goes on the same way whether or not the pause ran
// its full length.
void settle_for(const RunContext& run, milliseconds duration) {
    (void)run.clock.sleep_for(duration, run.stop);
}

// Applies one change to the shared refresh counters while holding their mutex.
template <class Change>
void count_refresh(Change change) {
    auto& metrics = REFRESH_METRICS();
    std::lock_guard lock(metrics.mutex);
    change(metrics.value);
}

detector::CollectedElements collect(const std::string& pid) {
    return detector::get_actionable_elements_by_pid(pid);
}

// Steps 6 and 7: the collection, refreshed when it holds too few elements.
detector::CollectedElements collect_with_refresh(const RunContext& run, const std::string& app_name,
                                                 const std::string& window_title, const std::string& pid) {
    auto collected = collect(pid);
    // Example: Safari with 12 elements is under 25 and gets a refresh, while a text editor with 12
    // is at or above 10 and does not.
    const std::size_t threshold = is_browser(app_name) ? kBrowserLowCount : kOtherLowCount;
    const std::size_t count = collected.elements.size();
    if (count >= threshold) return collected;

    const std::string trigger = fmt::format("low element count ({} elements)", count);
    logger()->warn("Element refresh triggered by: {} for {}", trigger, app_name);
    log_and_file("WARN", fmt::format("Element refresh triggered by: {}", trigger));
    count_refresh([](auto& m) { ++m.low_count_refreshes; });
    force_accessibility_refresh(run, app_name, window_title, pid);

    auto again = collect(pid);
    // Only a strictly larger second collection replaces the first. With 12 before and 12 after,
    // the original 12 are kept and the refresh counts as failed.
    if (again.elements.size() > count) {
        logger()->info("Accessibility refresh successful: {} -> {} elements", count, again.elements.size());
        log_and_file("INFO", fmt::format("Accessibility refresh improved element count: {} -> {}", count,
                                         again.elements.size()));
        count_refresh([](auto& m) { ++m.successful_refreshes; });
        return again;
    }
    logger()->warn("Accessibility refresh did not improve element count: {} elements", again.elements.size());
    count_refresh([](auto& m) { ++m.failed_refreshes; });
    return collected;
}

// Steps 13 and 14: the word processor's document overview, the spreadsheet's context.
void add_office_context(const RunContext& run, types::AppState& state, const std::string& app_name) {
    // Both are cleared first because the state began as a copy of the previous observation.
    // Without this, a value fetched for another application would stay.
    state.document_info.reset();
    state.screen_overview.reset();
    // The word processor by its name, as the collection tells it: "1Password" is none.
    if (detector::is_word_processor(app_name)) {
        const auto start = run.clock.steady_now();
        auto info = app_commands::word_macos::execute_word_command(run.scripts, "WORD_GET_DOCUMENT_INFO", {});
        if (info) {
            logger()->info("Auto-fetched Word document info ({} chars) in {}", info->size(),
                           elapsed_text(run.clock, start));
            state.document_info = std::move(*info);
        } else {
            logger()->warn("Failed to auto-fetch Word document info: {}", info.error());
        }
    }
    // Matched on the lowercased name. As with the word processor, a failed fetch is only logged
    // and leaves the field empty.
    if (core::utf8::to_lower(app_name).find("microsoft excel") != std::string::npos) {
        const auto start = run.clock.steady_now();
        auto context = app_commands::excel_macos::get_excel_sheet_context(run.scripts);
        if (context) {
            logger()->info("Auto-fetched Excel sheet context ({} chars) in {}", context->size(),
                           elapsed_text(run.clock, start));
            state.screen_overview = std::move(*context);
        } else {
            logger()->warn("Failed to auto-fetch Excel sheet context: {}", context.error());
        }
    }
}

// Step 17: the element lines, the display map and the cache.
void publish(types::AppState& state, ElementList list, std::size_t text_length) {
    // The lines move into the state, and the display map is replaced whole under its lock, so
    // readers that take the lock see either the old map or the new one.
    state.elements = std::move(list.lines);
    {
        auto& map = DISPLAY_TO_CACHE_MAP();
        std::lock_guard lock(map.mutex);
        map.value = std::move(list.display_map);
    }
    // The text-area notes are logged only when more text areas were found than keep their full
    // values.
    if (list.text_areas > kTextAreasWithFullValues) {
        log_and_file("INFO", fmt::format("🔧 AXTextArea optimization active: {} textarea elements found",
                                         list.text_areas));
        log_and_file("INFO", "   → First 30 textareas: values truncated to 200 chars");
        log_and_file("INFO", fmt::format("   → Remaining {} textareas: values truncated to 50 chars",
                                         list.text_areas - kTextAreasWithFullValues));
    }
    log_and_file("INFO",
                 fmt::format("Processed {} actionable elements for LLM context", state.elements.size()));
    if (list.repeats > 0)
        log_and_file("INFO", fmt::format("Removed {} duplicate elements (same Type+Value+Description+Title)",
                                         list.repeats));
    log_and_file("INFO",
                 fmt::format("Extracted {} chars of text content from non-actionable elements", text_length));
    log_and_file("INFO",
                 fmt::format("Cached {} raw actionable elements for index-based access", list.cached.size()));
    // Ownership of the raw elements passes to the cache, after the state's lines and the display
    // map are set.
    update_element_cache(std::move(list.cached));
}

void store(const types::AppState& state) {
    auto& stored = APP_STATE();
    std::lock_guard lock(stored.mutex);
    // Replaces the whole stored state with a copy of this one.
    stored.value = state;
}

// The stored state as the start of a new observation. The element lines and
// the screen text, which a new collection replaces, are not copied (with a
// large window they are most of the state); without an application in front
// the state stays as it was, so it is copied whole.
types::AppState observation_base(bool replaces_collection) {
    // The two fields are moved out and back within one hold of the lock, so no other reader of
    // APP_STATE sees the stored state without them. Everything else, including screen_states, is
    // copied.
    auto& stored = APP_STATE();
    std::lock_guard lock(stored.mutex);
    // Before any state was stored, the observation starts from a default AppState.
    if (!stored.value) return {};
    if (!replaces_collection) return *stored.value;
    auto& held = *stored.value;
    auto elements = std::exchange(held.elements, {});
    auto visible_text = std::exchange(held.visible_text, std::nullopt);
    types::AppState base = held;
    held.elements = std::move(elements);
    held.visible_text = std::move(visible_text);
    return base;
}

// An empty text becomes no value, so the state never holds an empty screen or full text.
std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

// A function-local static, created on first call and shared by every later call.
core::Guarded<std::set<std::pair<std::string, std::string>>>& RELOADED_PAGES() {
    static core::Guarded<std::set<std::pair<std::string, std::string>>> pages;
    return pages;
}

std::optional<std::string> element_tree_for_state(std::string_view dump) {
    if (dump.empty()) return std::nullopt;
    return core::text_cut::head_bytes(dump, kTreeBytes);
}

void force_accessibility_refresh(const RunContext& run, const std::string& app_name,
                                 const std::string& window_title, const std::string& pid) {
    logger()->info("Forcing accessibility tree refresh for {}", app_name);
    // Only a browser page not yet in RELOADED_PAGES is reloaded: emplace reports true only for the
    // first insert of an (application, window title) pair. The lock is released before any wait.
    bool reload = false;
    if (is_browser(app_name)) {
        auto& pages = RELOADED_PAGES();
        std::lock_guard lock(pages.mutex);
        reload = pages.value.emplace(app_name, window_title).second;
    }
    if (!reload) {
        logger()->info("Waiting for the accessibility tree of {} to settle (no reload)", app_name);
        settle_for(run, kReloadSettle);
        return;
    }
    (void)acting::launch_application(app_name);
    settle_for(run, kFrontSettle);
    logger()->info("Performing soft reload to refresh accessibility tree");
    (void)acting::press_key_in_app(app_name, "cmd+r");
    settle_for(run, kReloadSettle);
    // This extra collection is only logged; collect_with_refresh collects again itself after this
    // returns.
    logger()->info("Post-reload element count: {} elements", collect(pid).elements.size());
}

types::AppState update_app_state(const RunContext& run) {
    const auto start = run.clock.steady_now();
    logger()->info("🔄 UPDATE_APP_STATE: Starting app state update");
    const auto front = monitoring::active_windows::get_active_window();
    // A process id of 0 means no application is in front. The stored state is then copied whole
    // and stored back unchanged.
    types::AppState state = observation_base(front.process_id != 0);
    if (front.process_id == 0) {
        logger()->info("No application is in front; the state stays as it was");
        store(state);
        return state;
    }
    // The first observation, with no earlier app, takes the new name without the 500 ms switch
    // pause.
    if (state.active_app != front.app_name) {
        logger()->info("Active application changed from {} to {}", state.active_app.value_or("(none)"),
                       front.app_name);
        if (state.active_app) {
            logger()->info("Waiting for accessibility tree to stabilize after app switch...");
            settle_for(run, kSwitchSettle);
        }
        state.active_app = front.app_name;
    }
    // Read at every observation: an application restarted under the same name has a new process.
    const std::string pid = std::to_string(front.process_id);
    state.pid = pid;
    const std::string& app_name = front.app_name;

    auto collected = collect_with_refresh(run, app_name, front.title, pid);
    // The dump is what the state keeps; the observed actions that come with it
    // are not used by the run.
    const auto dump = accessibility::get_element_tree_by_pid(pid).values;
    log_and_file("INFO", "===== APP STATE UPDATE =====");
    log_and_file("INFO", fmt::format("PID: {}, App: {}", pid, app_name));
    log_and_file("INFO", fmt::format("Raw actionable elements found: {}", collected.elements.size()));
    log_and_file("INFO", fmt::format("Element tree size: {} characters", dump.size()));
    state.ui_tree = element_tree_for_state(dump);
    // Measured before the screen text is moved into the state, since a moved-from string need not
    // keep its size.
    const std::size_t text_length = collected.screen_text.size();
    state.visible_text = non_empty(std::move(collected.screen_text));
    state.full_text = non_empty(std::move(collected.full_text));
    add_office_context(run, state, app_name);

    // The summaries read collected.elements here, before build_element_list takes them below;
    // after that move the vector's contents can no longer be relied on.
    types::ScreenState screen{
        .app_name = state.active_app,
        .timestamp = core::time::to_rfc3339_utc(
            std::chrono::time_point_cast<std::chrono::microseconds>(run.clock.now())),
        .key_elements = screen_summary::extract_key_elements(collected.elements),
        .content_indicators = screen_summary::extract_content_indicators(collected.elements),
        .navigation_options = screen_summary::extract_navigation_options(collected.elements),
        .element_count = collected.elements.size()};
    publish(state, build_element_list(std::move(collected.elements)), text_length);
    logger()->info("Screen state captured: {} elements, indicators: {}, navigation: {}", screen.element_count,
                   core::debug_text::list(screen.content_indicators),
                   core::debug_text::list(screen.navigation_options));
    // Screen states accumulate: the base copied the earlier ones, and each observation appends its
    // own.
    state.screen_states.push_back(std::move(screen));

    // Stored before returning so other readers of APP_STATE see this observation.
    store(state);
    logger()->info("🔄 UPDATE_APP_STATE: Completed in {} - {} elements found", elapsed_text(run.clock, start),
                   state.elements.size());
    return state;
}

}  // namespace engine::automation_agent_engine
