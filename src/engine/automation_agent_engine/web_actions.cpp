/*
 * Carries out the web and cloud actions of a step. Browser console reads, page fetches and cloud
 * delegation go through the WebTools callables, and the search drives the browser through the
 * acting engine. Page fetching keeps a per-run record in FETCHED_URLS of the URLs tried and those
 * that succeeded. Each call classifies its URLs under that record's lock, fetches outside it and
 * then records the outcome. Delegation reads the running automation from AUTOMATION_STATE and its
 * row from the store, then saves any memory the cloud returns into working memory.
 */
#include "engine/automation_agent_engine/web_actions.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text_cut.hpp"
#include "core/url_encoding.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/browser_typing.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/working_memory.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "engine/browser_console/browser_console.hpp"
#include "net/service_url.hpp"
#include "repository/automation_repository.hpp"
#include "window_details_collector/macos/macos_acting_engine/macos_acting_engine.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace acting = window_details_collector::macos::macos_acting_engine;
using namespace std::chrono_literals;
using types::AgentAction;

using action_parsing::kBrowser;
constexpr std::size_t kBriefPreviewChars = 80;
constexpr std::size_t kDelegationMemoryLimit = 8'000;

// The parameter's value when it is present and not empty.
const std::string* filled_parameter(const AgentAction& action, const std::string& key) {
    // The returned pointer points into the action's own map and stays valid only as long as the
    // action does.
    if (!action.parameters) return nullptr;
    const auto found = action.parameters->find(key);
    return found == action.parameters->end() || found->second.empty() ? nullptr : &found->second;
}

// The web addresses of a list: the first kMaxFetchUrls taken, the rest only counted.
struct WebUrls {
    std::vector<std::string> taken;
    std::size_t refused = 0;
};

WebUrls web_urls(std::string_view list) {
    WebUrls urls;
    while (true) {
        const auto comma = list.find(',');
        const std::string_view piece = core::utf8::trim(list.substr(0, comma));
        if (piece.starts_with("http://") || piece.starts_with("https://")) {
            if (urls.taken.size() < kMaxFetchUrls) urls.taken.emplace_back(piece);
            else ++urls.refused;
        }
        if (comma == std::string_view::npos) return urls;
        list.remove_prefix(comma + 1);
    }
}

std::string refused_urls_note(std::size_t refused) {
    // An empty note lets callers prepend it without checking.
    if (refused == 0) return {};
    return fmt::format(
        "⚠️ FETCH_PAGES takes at most {} URLs per call: the {} URL(s) after the first {} were not fetched — fetch "
        "them in another call.\n\n",
        kMaxFetchUrls, refused, kMaxFetchUrls);
}

struct Duplicate {
    std::string url;
    bool succeeded = false;
};

std::string duplicate_lines(const std::vector<Duplicate>& duplicates) {
    std::string lines;
    for (const auto& d : duplicates)
        lines += fmt::format("  - {} ({})\n", d.url, d.succeeded ? "succeeded earlier" : "failed earlier");
    return lines;
}

std::string debug_number(std::optional<std::int64_t> value) {
    // Formats an optional as "Some(5)" or "None" in the delegation log line.
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::optional<std::int64_t> current_run_id() {
    auto& run_id = CURRENT_EXECUTION_RUN_ID();
    std::lock_guard lock(run_id.mutex);
    // The id is copied out, so the lock is held only for the read.
    return run_id.value;
}

// The record of `run_id`, replaced by an empty one when it belongs to another run.
FetchedUrls& fetched_urls_of(std::optional<FetchedUrls>& record, std::int64_t run_id) {
    // A record from another run is replaced whole, so duplicate detection covers only the current
    // run. For example, a record for run 7 met with run 8 becomes an empty record for run 8.
    if (!record || record->run_id != run_id) record = FetchedUrls{.run_id = run_id, .fetched = {}, .succeeded = {}};
    return *record;
}

}  // namespace

std::string cloud_memory_entry(std::string_view brief, std::string_view memory) {
    // The brief is cut to 80 characters, and "…" is added only when the brief is longer.
    const std::string entry = fmt::format(
        "[from cloud delegation: {}{}]\n{}", core::text_cut::head_chars(brief, kBriefPreviewChars),
        core::utf8::char_count(brief) > kBriefPreviewChars ? "…" : "", memory);
    // The limit counts bytes. For example, a 9,000-byte entry keeps its first 8,000 bytes plus
    // "…[truncated, 9000 chars total]", so the result runs past the limit by the note's length.
    if (entry.size() <= kDelegationMemoryLimit) return entry;
    return fmt::format("{}…[truncated, {} chars total]",
                       core::text_cut::head_bytes(entry, kDelegationMemoryLimit), entry.size());
}

WebTools WebTools::standard() {
    return {.console_errors = [] { return browser_console::get_console_errors(); },
            .clear_console_errors = [] { return browser_console::clear_console_errors(); },
            .fetch_pages = [](const std::vector<std::string>& urls,
                              std::stop_token stop) { return web_fetcher::fetch_and_extract_pages(urls, stop); },
            .delegate = cloud_executor::run_delegated};
}

ActionOutcome browser_console_action(const WebTools& tools) {
    logger()->info("Fetching browser console errors via CDP");
    auto errors = tools.console_errors();
    // When no errors are returned, the action still succeeds, with a hint about the debugging
    // port.
    if (!errors)
        return "No browser console errors found (Chrome DevTools may not be available — launch Chrome with "
               "--remote-debugging-port=9222 to enable).";
    (void)tools.clear_console_errors();
    return std::move(*errors);
}

ActionOutcome google_search_action(const RunContext& run, const AgentAction& action) {
    if (!action.parameters) return core::fail("Parameters required for GoogleSearch action");
    const auto* query = filled_parameter(action, "query");
    if (!query) return core::fail("Query is required for GoogleSearch action");
    // TRY returns the lookup's failure from this action unchanged.
    const auto base = TRY(net::service_base_url("VESTREL_SEARCH_URL", "https://www.google.com"));
    // The query is percent-encoded before it becomes part of the URL typed into the address bar.
    const std::string url = fmt::format("{}/search?q={}", base, core::url_encoding::percent_encode(*query));
    // The query is typed whole; what logs and results repeat of it is an echo.
    const std::string shown_query = core::text_cut::echo(*query);
    logger()->info("Google Search acceleration: query='{}', url='{}'", shown_query,
                   core::text_cut::echo(url));
    automation_log::log_and_file("INFO", fmt::format("Google Search: {}", shown_query));

    if (auto launched = acting::launch_app_and_wait(kBrowser); !launched.success)
        return core::fail(fmt::format("Failed to launch Chrome: {}", launched.message));
    // The fixed pauses give the app time to come forward and the address bar time to take focus
    // before typing.
    run.clock.sleep_for(500ms, run.stop);
    if (auto focused = acting::press_key_in_app(kBrowser, "cmd+l"); !focused.success) {
        logger()->warn("Failed to focus address bar with Cmd+L: {}", focused.message);
        (void)acting::press_key_in_app(kBrowser, "cmd+t");
    }
    run.clock.sleep_for(300ms, run.stop);
    const auto secrecy = action_parsing::typing_secrecy(action, 0);
    if (auto typed = acting::type_text_in_app(kBrowser, url, std::nullopt, secrecy, run.stop); !typed.success)
        return core::fail(fmt::format("Failed to type search URL: {}", typed.message));
    if (auto entered = acting::press_key_in_app(kBrowser, "enter"); !entered.success)
        return core::fail(fmt::format("Failed to press Enter: {}", entered.message));
    logger()->info("Google Search navigation initiated for: {}", shown_query);
    return fmt::format("Google search initiated for: {}. Results page loading.", shown_query);
}

ActionOutcome fetch_pages_action(const RunContext& run, const AgentAction& action, const WebTools& tools) {
    if (!action.parameters) return core::fail("Parameters required for FetchPages action");
    const auto* list = filled_parameter(action, "urls");
    if (!list) return core::fail("FETCH_PAGES requires at least one URL");
    const auto [urls, refused] = web_urls(*list);
    // Because taken fills first, refused is nonzero only when taken already holds kMaxFetchUrls,
    // so this covers only lists with no HTTP URLs at all.
    if (urls.empty()) return core::fail("FETCH_PAGES: no valid HTTP URLs provided");
    if (refused > 0) logger()->warn("FETCH_PAGES: {} URL(s) past the first {} refused", refused, kMaxFetchUrls);
    const std::string note = refused_urls_note(refused);

    const auto run_id = current_run_id();
    std::vector<std::string> fresh;
    std::vector<Duplicate> duplicates;
    // Without a run id nothing is deduplicated or recorded.
    if (run_id) {
        auto& record = FETCHED_URLS();
        std::lock_guard lock(record.mutex);
        const auto& seen = fetched_urls_of(record.value, *run_id);
        for (const auto& url : urls) {
            // Each duplicate carries whether it succeeded before, so the message can say whether
            // to re-read it or look elsewhere.
            if (seen.fetched.contains(url)) duplicates.push_back({url, seen.succeeded.contains(url)});
            else fresh.push_back(url);
        }
    } else {
        fresh = urls;
    }
    // This is reached only when every URL was a duplicate; the refused note still leads the
    // failure text.
    if (fresh.empty())
        return core::fail(
            note + "FETCH_PAGES rejected: every URL was already fetched this run.\n" + duplicate_lines(duplicates) +
            "\nDo NOT re-fetch. If a URL succeeded earlier, the content is in your RECENT ACTIONS / MEMORY — re-read "
            "it. If it failed, the URL is bad — try GOOGLE_SEARCH for a different source.");
    const std::string prefix =
        duplicates.empty()
            ? std::string()
            : fmt::format("⚠️ Skipped {} duplicate URL(s) (already fetched this run — do NOT retry):\n{}\n",
                          duplicates.size(), duplicate_lines(duplicates));

    logger()->info("FETCH_PAGES: fetching {} new URL(s) in parallel ({} skipped as duplicates)", fresh.size(),
                   duplicates.size());
    automation_log::log_and_file("INFO", fmt::format("FETCH_PAGES: {} URL(s): {}", fresh.size(),
                                                     core::text_cut::echo(fmt::format("{}", fmt::join(fresh, ", ")))));
    // The lock is not held during the fetch, which can take long; fetched lists the URLs that
    // succeeded.
    auto [report, fetched] = tools.fetch_pages(fresh, run.stop);
    if (run_id) {
        auto& record = FETCHED_URLS();
        std::lock_guard lock(record.mutex);
        // The record is looked up again because it may now belong to another run. Every tried URL
        // is marked fetched, but only successes are marked succeeded, so a failed URL later shows
        // as "failed earlier".
        auto& seen = fetched_urls_of(record.value, *run_id);
        seen.fetched.insert(fresh.begin(), fresh.end());
        seen.succeeded.insert(fetched.begin(), fetched.end());
    }
    return note + prefix + report;
}

ActionOutcome delegate_to_cloud_action(const RunContext& run, const AgentAction& action, const WebTools& tools) {
    // filled_parameter handles missing parameters, so no separate null check is needed.
    const auto* brief = filled_parameter(action, "task");
    if (!brief) return core::fail("DELEGATE_TO_CLOUD requires a non-empty task brief");
    const auto parent_run = current_run_id();
    std::optional<std::int64_t> parent_automation;
    {
        auto& state = AUTOMATION_STATE();
        std::lock_guard lock(state.mutex);
        // Only the automation id is copied out under AUTOMATION_STATE's lock.
        if (state.value) parent_automation = state.value->automation_id;
    }
    std::optional<entity::automation::Automation> row;
    if (parent_automation) {
        auto found = run.store.db([&](SQLite::Database& db) {
            return repository::automation_repository::get_automation_by_id(db, *parent_automation);
        });
        // A failed or empty lookup leaves row unset, which is not an error here.
        if (found) row = std::move(*found);
    }
    logger()->info("DELEGATE_TO_CLOUD: parent_auto={} parent_run={} cloud_id={} brief_len={}",
                   debug_number(parent_automation), debug_number(parent_run),
                   debug_number(row ? row->cloud_automation_id : std::nullopt), brief->size());
    // This check runs after the log line, so a refused delegation still logs its context.
    if (!parent_automation) return core::fail("Delegation failed: no automation is running to delegate from");

    auto result = tools.delegate(run, {.parent_local_run_id = parent_run,
                                       .task_brief = *brief,
                                       .parent_automation_id = *parent_automation,
                                       .save_profile = !row || row->save_browser_profile != 0});
    if (!result) return core::fail(fmt::format("Delegation failed: {}", result.error()));
    // Any status other than "completed" fails the action and carries the cloud's summary.
    if (result->status != "completed")
        return core::fail(fmt::format("Delegation ended with status '{}': {}", result->status, result->summary));
    if (result->memory) {
        const std::string_view memory = core::utf8::trim(*result->memory);
        // Memory that is blank after trimming saves nothing; otherwise the trimmed text is what
        // gets stored.
        if (!memory.empty()) {
            const std::string entry = cloud_memory_entry(*brief, memory);
            save_memory_entry(run.store, entry);
            logger()->info("Auto-saved cloud delegation memory ({} chars) via save_memory_entry", entry.size());
        }
    }
    // A completed delegation returns the result's own planner text, whether or not memory was
    // saved.
    return result->format_for_planner();
}

}  // namespace engine::automation_agent_engine
