/*
 * Tests the in-process event hub. Listeners register for one event name or for every event, and
 * each registration returns an id that unlisten takes. Handlers may change the set of listeners or
 * emit while an emit is running.
 */
#include "core/events.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

TEST(AppHandle, DeliversByNameAndToCatchAllListeners) {
    core::AppHandle app;
    std::vector<json> progress;
    std::vector<std::string> everything;
    app.listen("run-progress", [&](const json& p) { progress.push_back(p); });
    // A catch-all listener receives the event name as well as the payload, so it can tell events
    // apart.
    app.listen_any([&](const std::string& event, const json&) { everything.push_back(event); });

    app.emit("run-progress", {{"step", 1}});
    app.emit("run-finished", nullptr);

    // The null payload of run-finished reached no named listener, so only step 1 is recorded.
    EXPECT_EQ(progress, (std::vector<json>{{{"step", 1}}}));
    EXPECT_EQ(everything, (std::vector<std::string>{"run-progress", "run-finished"}));
}

TEST(AppHandle, UnlistenStopsOnlyThatListener) {
    core::AppHandle app;
    int first = 0, second = 0, any = 0;
    auto id = app.listen("tick", [&](const json&) { ++first; });
    app.listen("tick", [&](const json&) { ++second; });
    auto any_id = app.listen_any([&](const std::string&, const json&) { ++any; });

    app.emit("tick", 1);
    app.unlisten(id);
    app.unlisten(any_id);
    app.unlisten(9999);  // unknown ids are ignored
    app.emit("tick", 2);

    EXPECT_EQ(first, 1);
    // second heard both emits, because unlistening one id leaves other listeners on the same name
    // in place.
    EXPECT_EQ(second, 2);
    EXPECT_EQ(any, 1);
}

TEST(AppHandle, HandlersMayEmitListenAndUnlisten) {
    core::AppHandle app;
    std::vector<std::string> seen;
    core::AppHandle::ListenerId once = 0;
    once = app.listen("start", [&](const json&) {
        seen.push_back("start");
        // Unlistening itself makes this a one-shot listener, and the nested emit is delivered
        // before this handler returns.
        app.unlisten(once);
        app.listen("start", [&](const json&) { seen.push_back("late"); });
        app.emit("nested", 1);
    });
    app.listen("nested", [&](const json&) { seen.push_back("nested"); });

    app.emit("start", 0);
    // The listener added during the first emit only hears the next one.
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "nested"}));
    app.emit("start", 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "nested", "late"}));
}

}  // namespace
