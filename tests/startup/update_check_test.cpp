// The update check of every start, against an update server played on loopback.

#include "startup/update_check.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/mock_http_server.hpp"

namespace startup {
namespace {

using test_support::MockResponse;

// One event seen on the handle: its name and payload, in the order emitted.
struct Emitted {
    std::string event;
    nlohmann::json payload;
};

// One check with the updater of a start running version 0.0.1.
struct CheckRun {
    std::vector<Emitted> events;
    std::vector<std::string> log;
};

// Builds a fresh handle that records every emitted event and captures the startup logger. It then
// runs a single check with an updater that has no public key and reports version 0.0.1, so the
// manifest versions in the cases compare against that.
CheckRun run_check(const std::vector<std::string>& endpoints) {
    core::AppHandle handle;
    CheckRun run;
    handle.listen_any([&](const std::string& event, const nlohmann::json& payload) {
        run.events.push_back({event, payload});
    });
    test_support::LogCapture log(core::logger_for("Vestrel::startup"));
    const updater::Updater updater({.endpoints = endpoints, .pubkey = "", .windows_install_mode = "passive"},
                                   {.major = 0, .minor = 0, .patch = 1}, "");
    check_for_update_on_startup(updater, handle);
    // Only the first line of each log entry is kept, so multi-line error details don't enter the
    // comparisons.
    for (auto line : log.lines()) run.log.push_back(line.substr(0, line.find('\n')));
    return run;
}

TEST(UpdateCheck, ANewerVersionIsAnnouncedOnce) {
    struct Case {
        const char* manifest;
        nlohmann::json payload;
    };
    // In the first case the manifest's pub_date becomes a space-separated form with a "+00:00"
    // offset, and notes become "body". In the second the leading "v" is dropped, and the missing
    // date and notes come out as JSON null.
    const Case cases[] = {
        {R"({"version":"0.0.2","notes":"Faster start","pub_date":"2026-05-01T12:00:00Z","platforms":{}})",
         {{"version", "0.0.2"}, {"date", "2026-05-01 12:00:00 +00:00"}, {"body", "Faster start"}}},
        {R"({"version":"v0.1.0"})", {{"version", "0.1.0"}, {"date", nullptr}, {"body", nullptr}}},
    };
    for (const auto& c : cases) {
        test_support::MockHttpServer server;
        server.on("GET", "/latest_app/latest.json", MockResponse::json(200, c.manifest));
        const auto run = run_check({server.base_url() + "/latest_app/latest.json"});
        ASSERT_EQ(run.events.size(), 1u) << c.manifest;
        EXPECT_EQ(run.events[0].event, "update-available");
        EXPECT_EQ(run.events[0].payload, c.payload);
        EXPECT_EQ(run.log, (std::vector<std::string>{
                               "info 🔍 Checking for updates...",
                               "info ✅ Update available: " + c.payload["version"].get<std::string>()}));
        // The manifest is fetched exactly once per check, with GET.
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.requests()[0].method, "GET");
    }
}

TEST(UpdateCheck, EveryOtherOutcomeIsLoggedAndAnnouncesNothing) {
    // The port of a server that is already destroyed, so nothing listens there; the unreachable
    // case points at it.
    std::uint16_t closed_port = 0;
    {
        test_support::MockHttpServer gone;
        closed_port = gone.port();
    }
    struct Case {
        const char* what;
        std::optional<MockResponse> answer;  // none: nothing listens
        std::string last_line;
    };
    const Case cases[] = {
        {"same version", MockResponse::json(200, R"({"version":"0.0.1"})"), "info ✅ App is up to date"},
        {"older version", MockResponse::json(200, R"({"version":"0.0.0"})"), "info ✅ App is up to date"},
        {"not JSON", MockResponse::text(200, "<html>maintenance</html>", "text/html"),
         "error ❌ Error checking for updates: "},
        {"server error", MockResponse::json(500, R"({"error":"down"})"),
         "error ❌ Error checking for updates: The update server answered HTTP 500"},
        {"version that is not one", MockResponse::json(200, R"({"version":"next"})"),
         "error ❌ Error checking for updates: The update manifest's version is not a semantic version: next"},
        {"unreachable server", std::nullopt, "error ❌ Error checking for updates: "},
    };
    for (const auto& c : cases) {
        test_support::MockHttpServer server;
        // The closed port is the default; only cases with an answer switch to the live server.
        std::string base = "http://127.0.0.1:" + std::to_string(closed_port);
        if (c.answer) {
            server.on("GET", "/latest_app/latest.json", *c.answer);
            base = server.base_url();
        }
        const auto run = run_check({base + "/latest_app/latest.json"});
        EXPECT_TRUE(run.events.empty()) << c.what;
        ASSERT_EQ(run.log.size(), 2u) << c.what;
        EXPECT_EQ(run.log[0], "info 🔍 Checking for updates...") << c.what;
        // A prefix match, because the error text after the prefix varies for the parse and
        // connection failures.
        EXPECT_TRUE(run.log[1].starts_with(c.last_line)) << c.what << ": " << run.log[1];
    }
}

TEST(UpdateCheck, WithoutAUsableEndpointNothingIsFetched) {
    // With no endpoint at all, only the "not configured" line is logged, without the "Checking"
    // line.
    const auto unset = run_check({});
    EXPECT_TRUE(unset.events.empty());
    EXPECT_EQ(unset.log,
              (std::vector<std::string>{"info No update server is configured (VESTREL_UPDATE_URL is not "
                                        "set); not checking for updates"}));

    const auto plain_http = run_check({"http://updates.example.com/latest_app/latest.json"});
    EXPECT_TRUE(plain_http.events.empty());
    EXPECT_EQ(plain_http.log, (std::vector<std::string>{
                                  "info 🔍 Checking for updates...",
                                  "error ❌ Failed to get updater: VESTREL_UPDATE_URL must be an https:// "
                                  "address (http:// only for loopback)"}));
}

}  // namespace
}  // namespace startup
