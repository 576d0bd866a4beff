// The step's web and cloud actions with the network and the cloud played by fakes.
#include "engine/automation_agent_engine/web_actions.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "cloud_commands/cloud_service_fixture.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_agent_engine/working_memory.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"
#include "repository/cloud_repository.hpp"
#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/run_state_reset.hpp"
#include "support/scoped_desktop.hpp"
#include "support/test_run.hpp"

namespace {

using namespace engine::automation_agent_engine;
using engine::cloud_executor::DelegationResult;
using engine::types::ActionType;
using engine::types::AgentAction;
using Parameters = std::map<std::string, std::string>;

// Builds an action of the given type carrying only the given parameters; the two members between
// type and parameters are left value-initialized.
AgentAction with(ActionType type, Parameters parameters) { return {type, {}, {}, std::move(parameters)}; }

// Sets the shared current run id under its mutex. The fetch tests below expect duplicate tracking
// to be scoped to this id, with std::nullopt meaning no run and so no tracking.
void set_run_id(std::optional<std::int64_t> id) {
    std::lock_guard lock(CURRENT_EXECUTION_RUN_ID().mutex);
    CURRENT_EXECUTION_RUN_ID().value = id;
}

// Stands in for the network and the cloud through the WebTools callbacks. Every fetch is recorded
// in fetch_calls and every delegation in delegations. Each delegation returns delegation_answer,
// which a test reassigns before the call it wants to steer.
class WebActions : public cloud_test::CloudServiceFixture {
protected:
    void SetUp() override {
        // Clears the run id, memory and automation state that an earlier test may have left
        // behind, so each test starts with no run and no running automation.
        test_support::reset_run_state();
        attach(run.store);
        // Only the first URL of a call is reported as succeeded, so in a two-URL call the second
        // counts as failed; the duplicate messages below depend on this split.
        tools.fetch_pages = [this](const std::vector<std::string>& urls, std::stop_token) {
            fetch_calls.push_back(urls);
            // The first URL of each call succeeds.
            return engine::web_fetcher::FetchReport{"REPORT", {urls.front()}};
        };
        tools.delegate = [this](const engine::RunContext&, const engine::cloud_executor::Delegation& d) {
            delegations.push_back(d);
            return delegation_answer;
        };
    }
    void TearDown() override { test_support::reset_run_state(); }

    // Passes the whole comma-separated list as the single "urls" parameter, so the action's own
    // splitting and trimming is what gets tested.
    ActionOutcome fetch(const std::string& urls) {
        return fetch_pages_action(run.context, with(ActionType::FetchPages, {{"urls", urls}}), tools);
    }
    ActionOutcome delegate(const std::string& task) {
        return delegate_to_cloud_action(run.context, with(ActionType::DelegateToCloud, {{"task", task}}), tools);
    }

    test_support::TestRun run{{.auto_advance = true}};
    WebTools tools;
    std::vector<std::vector<std::string>> fetch_calls;
    std::vector<engine::cloud_executor::Delegation> delegations;
    // Defaults to a completed delegation so tests that never set an answer see success.
    core::Result<DelegationResult> delegation_answer = DelegationResult{.status = "completed", .summary = "Done."};
};

// A missing parameter map, an empty list and a list with no http(s) entries each fail with their
// own message. Otherwise entries are trimmed, empty and non-http entries are dropped, and the
// order of the rest is kept.
TEST_F(WebActions, FetchPagesTakesTheWebAddressesOfItsList) {
    EXPECT_EQ(fetch_pages_action(run.context, AgentAction{ActionType::FetchPages}, tools).error(),
              "Parameters required for FetchPages action");
    EXPECT_EQ(fetch("").error(), "FETCH_PAGES requires at least one URL");
    EXPECT_EQ(fetch("ftp://a, file:///b").error(), "FETCH_PAGES: no valid HTTP URLs provided");
    EXPECT_EQ(fetch("  https://a.example/ , ftp://x.example/, , http://b.example  ").value(), "REPORT");
    EXPECT_EQ(fetch_calls.back(), (std::vector<std::string>{"https://a.example/", "http://b.example"}));
}

// Within run 7, a call whose URLs were all fetched before is rejected without calling the fetcher
// and names each URL's earlier result. A mixed call fetches only the new URL and prepends a skip
// notice. Five fetcher calls in all: {a,b}, {c}, a in run 8, and a twice with no run.
TEST_F(WebActions, FetchPagesFetchesEachUrlOncePerRun) {
    set_run_id(7);
    const std::string a = "https://a.example/";
    const std::string b = "https://b.example/";
    const std::string c = "https://c.example/";
    ASSERT_EQ(fetch(a + "," + b).value(), "REPORT");

    EXPECT_EQ(fetch(a + "," + b).error(),
              "FETCH_PAGES rejected: every URL was already fetched this run.\n"
              "  - https://a.example/ (succeeded earlier)\n"
              "  - https://b.example/ (failed earlier)\n"
              "\nDo NOT re-fetch. If a URL succeeded earlier, the content is in your RECENT ACTIONS / MEMORY — "
              "re-read it. If it failed, the URL is bad — try GOOGLE_SEARCH for a different source.");
    EXPECT_EQ(fetch(a + "," + c).value(),
              "⚠️ Skipped 1 duplicate URL(s) (already fetched this run — do NOT retry):\n"
              "  - https://a.example/ (succeeded earlier)\n\nREPORT");
    EXPECT_EQ(fetch_calls.back(), std::vector<std::string>{c});

    set_run_id(8);
    ASSERT_TRUE(fetch(a).has_value()) << "a new run starts afresh";
    set_run_id(std::nullopt);
    ASSERT_TRUE(fetch(a).has_value());
    ASSERT_TRUE(fetch(a).has_value()) << "without a run nothing is remembered";
    EXPECT_EQ(fetch_calls.size(), 5u);
}

// One call takes the first 8 addresses and says what it refused; the refused
// ones are not recorded, so a later call of the run may fetch them. The run log
// names the addresses taken by their first bytes.
TEST_F(WebActions, FetchPagesTakesAtMostEightAddressesACall) {
    // Captures the automation log so the test can check that no line grows with the 1 MiB paths.
    test_support::LogCapture log(core::logger_for("Vestrel::engine::automation_log"));
    set_run_id(7);
    // A 1 MiB path is given to each of the first 8 URLs. Logging them whole would give lines far
    // over 4096 bytes, so the log must shorten each address.
    const std::string long_path(std::size_t{1} << 20, 'p');
    std::string list;
    // 100,000 entries with a trailing comma. The final empty entry is dropped, and 100,000 − 8
    // gives the 99992 named in the notice.
    for (int i = 0; i < 100'000; ++i)
        list += fmt::format("https://h{}.example/{},", i, i < 8 ? long_path : std::string());

    const auto outcome = fetch(list);
    ASSERT_TRUE(outcome.has_value()) << outcome.error().substr(0, 200);
    EXPECT_TRUE(outcome->starts_with("⚠️ FETCH_PAGES takes at most 8 URLs per call: the 99992 URL(s) after the first "
                                     "8 were not fetched — fetch them in another call.\n\nREPORT"))
        << outcome->substr(0, 300);
    ASSERT_EQ(fetch_calls.size(), 1u);
    ASSERT_EQ(fetch_calls[0].size(), 8u);
    EXPECT_EQ(fetch_calls[0][7], "https://h7.example/" + long_path);
    for (const auto& line : log.lines()) EXPECT_LT(line.size(), 4096u) << line.substr(0, 100);
    EXPECT_TRUE(log.contains("info FETCH_PAGES: 8 URL(s): https://h0.example/ppp"));

    // h8 was beyond the cap and so was never recorded; fetching it alone in the same run still
    // succeeds.
    EXPECT_EQ(fetch("https://h8.example/").value(), "REPORT") << "a refused address was not fetched";
    // Re-sending the whole list takes the same first 8, which are now all known, so the call is
    // rejected. The rejection still opens with the same cap notice, which shows the cap is applied
    // before the duplicate check.
    EXPECT_EQ(fetch(list).error().substr(0, 60), outcome->substr(0, 60)) << "all 8 taken are known now";
}

TEST_F(WebActions, BrowserConsoleReportsOnceAndClears) {
    int clears = 0;
    // Counts clear calls; the returned value is always true.
    tools.clear_console_errors = [&] { return ++clears > 0; };
    tools.console_errors = [] { return std::nullopt; };
    // When no console text is available, the action explains how to enable DevTools and does not
    // clear.
    EXPECT_EQ(browser_console_action(tools).value(),
              "No browser console errors found (Chrome DevTools may not be available — launch Chrome with "
              "--remote-debugging-port=9222 to enable).");
    EXPECT_EQ(clears, 0);
    tools.console_errors = [] { return std::optional<std::string>("Browser console errors (1):\n1. x\n"); };
    // Console text is returned verbatim and the console is cleared exactly once.
    EXPECT_EQ(browser_console_action(tools).value(), "Browser console errors (1):\n1. x\n");
    EXPECT_EQ(clears, 1);
}

TEST_F(WebActions, DelegationNeedsABriefAndARunningAutomation) {
    // An empty brief is refused first. With no automation state set, the delegation then fails
    // before tools.delegate is ever called.
    EXPECT_EQ(delegate("").error(), "DELEGATE_TO_CLOUD requires a non-empty task brief");
    EXPECT_EQ(delegate("Find flights").error(), "Delegation failed: no automation is running to delegate from");
    EXPECT_TRUE(delegations.empty());
}

TEST_F(WebActions, DelegationOutcomes) {
    {
        // Makes the fixture's automation the running one so delegation has a parent to report.
        std::lock_guard lock(AUTOMATION_STATE().mutex);
        AUTOMATION_STATE().value = engine::types::ExecutionState{.automation_id = automation_id};
    }
    set_run_id(3);
    ASSERT_TRUE(run.store.db([&](SQLite::Database& db) {
        // Stores the automation's execution target with false as its last argument; the
        // delegation's save_profile is expected to follow this stored value.
        return repository::cloud_repository::set_execution_target(db, automation_id, "cloud", false);
    }));

    delegation_answer = DelegationResult{.status = "failed", .summary = "Blocked by a captcha"};
    // A result whose status is not "completed" becomes an error quoting the status and the
    // summary.
    EXPECT_EQ(delegate("Find flights").error(), "Delegation ended with status 'failed': Blocked by a captcha");
    ASSERT_EQ(delegations.size(), 1u);
    EXPECT_EQ(delegations[0].parent_automation_id, automation_id);
    EXPECT_EQ(delegations[0].parent_local_run_id, 3);
    EXPECT_FALSE(delegations[0].save_profile) << "the automation's own choice";

    delegation_answer = core::fail("Cloud start failed (503 Service Unavailable): busy");
    // A failed Result from the delegate callback keeps its message behind a "Delegation failed: "
    // prefix.
    EXPECT_EQ(delegate("Find flights").error(), "Delegation failed: Cloud start failed (503 Service Unavailable): busy");

    delegation_answer = DelegationResult{.status = "completed", .summary = "Done.", .memory = "  Cheapest: 120 EUR \n"};
    // Duration and step count were left at their defaults, hence "0s (0 steps)". The preview shows
    // the memory with its surrounding whitespace trimmed.
    EXPECT_EQ(delegate("Find flights").value(),
              "Cloud delegation completed in 0s (0 steps). Done.\n[Memory auto-saved to CURRENT MEMORY — do NOT emit "
              "MEMORY_SAVE for this content. Preview: Cheapest: 120 EUR]");
    std::lock_guard lock(MEMORY_STORE().mutex);
    // The trimmed memory is appended to working memory under a header naming the brief, in the
    // form built by cloud_memory_entry.
    EXPECT_NE(MEMORY_STORE().value.find("[from cloud delegation: Find flights]\nCheapest: 120 EUR"), std::string::npos)
        << MEMORY_STORE().value;
}

TEST(CloudMemoryEntry, PreviewsTheBriefInCharactersAndCapsTheEntry) {
    // 80 two-byte characters make 160 bytes. The brief is kept whole because the 80 limit counts
    // characters, not bytes.
    const std::string e80 = [] { std::string s; for (int i = 0; i < 80; ++i) s += "é"; return s; }();
    EXPECT_EQ(cloud_memory_entry(e80, "m"), "[from cloud delegation: " + e80 + "]\nm");
    // An 81st character cuts the brief back to 80 characters and adds "…".
    EXPECT_EQ(cloud_memory_entry(e80 + "é", "m"), "[from cloud delegation: " + e80 + "…]\nm");
    EXPECT_EQ(cloud_memory_entry(std::string(80, 'a'), "m"), "[from cloud delegation: " + std::string(80, 'a') + "]\nm");

    const std::string big = cloud_memory_entry("b", std::string(20'000, 'x'));
    const std::string head = "[from cloud delegation: b]\n";
    // The entry is capped at 8,000 bytes. With the 27-byte header for brief "b", that leaves 7,973
    // 'x', followed by a suffix giving the full length of 27 + 20,000 = 20,027.
    EXPECT_EQ(big, head + std::string(8'000 - head.size(), 'x') + "…[truncated, " +
                       std::to_string(head.size() + 20'000) + " chars total]");
}

TEST(GoogleSearch, TypesTheEncodedSearchAddressInTheBrowser) {
    test_support::reset_run_state();
    // The search address is taken from VESTREL_SEARCH_URL, so the typed text can be matched
    // exactly.
    test_support::ScopedEnv env{{"VESTREL_SEARCH_URL", "https://search.example"}};
    test_support::ScopedManualClock process_clock{{.auto_advance = true}};
    const nlohmann::json chrome{{"name", "Google Chrome"},
                                {"pid", 600},
                                {"windows", {{{"role", "AXWindow"}, {"title", "New Tab"}, {"children", nlohmann::json::array()}}}}};
    // Sets up a simulated desktop with Chrome in front and an empty "New Tab" window for the
    // action to type into.
    auto loaded = platform::desktop::SimulatedDesktop::from_json_text(
        nlohmann::json{{"front", "Google Chrome"}, {"applications", {chrome}}}.dump());
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    test_support::ScopedDesktop desktop(std::move(*loaded));
    test_support::TestRun run({.auto_advance = true});

    EXPECT_EQ(google_search_action(run.context, with(ActionType::GoogleSearch, {})).error(),
              "Query is required for GoogleSearch action");
    const auto outcome = google_search_action(run.context, with(ActionType::GoogleSearch, {{"query", "cats & dogs"}}));
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(*outcome, "Google search initiated for: cats & dogs. Results page loading.");
    std::string typed;
    // Rebuilds the typed text by joining the quoted part of each key-down log line.
    for (const auto& line : desktop->log())
        if (line.starts_with("key down") && line.find('"') != std::string::npos)
            typed += line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
    // The query is percent-encoded, with space as %20 and & as %26, and appended as q= to the
    // configured address.
    EXPECT_NE(typed.find("https://search.example/search?q=cats%20%26%20dogs"), std::string::npos) << typed;
}

}  // namespace
