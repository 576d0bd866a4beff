// Display numbers to cached elements, as the parser looks them up.
#include "engine/automation_agent_engine/element_cache.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>

#include "core/log.hpp"
#include "engine/automation_agent_engine/element_cache_resolver.hpp"
#include "support/log_capture.hpp"
#include "support/run_state_reset.hpp"

namespace {

using namespace engine::automation_agent_engine;

// Lines starting with this prefix are section headings and are given no display number.
constexpr std::string_view kHeading = "─── HEADING: ";

// Only the path varies between elements, so the tests identify an element by its path.
ActionableElement element(const std::string& path) {
    ActionableElement e;
    e.role = "AXButton";
    e.path = path;
    return e;
}

// Fills the map and the cache as an observation does: element lines are
// numbered, heading lines are not.
void observe(const std::vector<std::string>& lines) {
    std::vector<std::size_t> map;
    std::vector<ActionableElement> cache;
    for (const auto& line : lines) {
        if (line.starts_with(kHeading)) continue;
        // Entry n - 1 of the map holds the cache index for display number n. Headings never enter
        // the cache, so here the map is the identity.
        map.push_back(cache.size());
        cache.push_back(element(line));
    }
    {
        // The map is replaced under its own lock before the cache is replaced, the same window
        // that the map-longer-than-cache test recreates.
        std::lock_guard lock(DISPLAY_TO_CACHE_MAP().mutex);
        DISPLAY_TO_CACHE_MAP().value = std::move(map);
    }
    update_element_cache(std::move(cache));
}

class ElementCache : public ::testing::Test {
protected:
    void SetUp() override { test_support::reset_run_state(); }
    void TearDown() override { test_support::reset_run_state(); }
};

// Display numbers start at 1. Zero and any number past the count of element lines are rejected
// with a warning that names that count, and headings never add to it.
TEST_F(ElementCache, DisplayNumbersDesignateElementLinesOnly) {
    const std::string invalid_0 = "warning Invalid element index 0 - display has 2 clickable elements";
    const std::string invalid_3 = "warning Invalid element index 3 - display has 2 clickable elements";
    struct Case {
        std::vector<std::string> lines;
        std::size_t number;
        std::optional<std::string> path;
        std::string warning;
    };
    const std::vector<std::string> interleaved = {"─── HEADING: Mail ───", "AXButton:Send",
                                                  "─── HEADING: Draft ───", "AXTextField:To"};
    const Case cases[] = {
        {interleaved, 1, "AXButton:Send", ""},
        {interleaved, 2, "AXTextField:To", ""},
        {interleaved, 0, std::nullopt, invalid_0},
        {interleaved, 3, std::nullopt, invalid_3},
        {{}, 1, std::nullopt, "warning Invalid element index 1 - display has 0 clickable elements"},
        {{"─── HEADING: Only ───"},
         1,
         std::nullopt,
         "warning Invalid element index 1 - display has 0 clickable elements"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines.size() << " lines, number " << c.number);
        observe(c.lines);
        // The capture starts after observe, so only warnings from the lookup itself are compared.
        test_support::LogCapture captured(core::logger_for("Vestrel::engine::automation_agent_engine"));
        auto found = get_element_by_index_public(c.number);
        EXPECT_EQ(found ? std::optional(found->path) : std::nullopt, c.path);
        const auto expected =
            c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning + "\n"};
        EXPECT_EQ(captured.lines(), expected);
    }
}

// With map {0, 1, 2} and a cache of one element, number 1 still resolves. Number 3 maps to cache
// index 2, which is past the cache, so the lookup returns nothing and logs a mapping error.
TEST_F(ElementCache, AMapLongerThanTheCacheYieldsNothing) {
    // An observation replaced the map and has not yet replaced the cache.
    observe({"AXButton:A"});
    {
        std::lock_guard lock(DISPLAY_TO_CACHE_MAP().mutex);
        DISPLAY_TO_CACHE_MAP().value = {0, 1, 2};
    }
    test_support::LogCapture captured(core::logger_for("Vestrel::engine::automation_agent_engine"));
    EXPECT_EQ(get_element_by_index_public(1), element("AXButton:A"));
    EXPECT_EQ(get_element_by_index_public(3), std::nullopt);
    EXPECT_EQ(captured.lines(),
              std::vector<std::string>{
                  "warning Mapping error: display index 3 maps to cache index 2, but cache has "
                  "only 1 elements\n"});
}

TEST_F(ElementCache, CurrentAppStateIsACopyOfWhatTheRunStored) {
    // Before the run stores any state, there is nothing to copy.
    EXPECT_FALSE(get_current_app_state());
    {
        std::lock_guard lock(APP_STATE().mutex);
        APP_STATE().value = engine::types::AppState{};
        APP_STATE().value->active_app = "Mail";
    }
    auto copy = get_current_app_state();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->active_app, "Mail");
    EXPECT_TRUE(copy->elements.empty());
}

// The parser asks the resolver for the application's name alone; it must
// answer as the whole state would.
TEST_F(ElementCache, TheResolversAppNameAgreesWithTheStoredState) {
    // The cases are: no stored state gives no name; a state without an active app gives an empty
    // string; and "Mail" gives "Mail".
    const ElementCacheResolver resolver;
    struct Case {
        std::optional<std::optional<std::string>> stored_app;  // outer none: no state at all
        std::optional<std::string> name;
    };
    const Case cases[] = {{std::nullopt, std::nullopt}, {std::optional<std::string>{}, ""}, {"Mail", "Mail"}};
    for (const auto& c : cases) {
        {
            std::lock_guard lock(APP_STATE().mutex);
            APP_STATE().value.reset();
            if (c.stored_app) {
                APP_STATE().value = engine::types::AppState{};
                APP_STATE().value->active_app = *c.stored_app;
                APP_STATE().value->elements = {"T:Button | L:Send"};
            }
        }
        EXPECT_EQ(resolver.current_app_name(), c.name);
        // Calls the base-class version explicitly, so the resolver's own answer must match the
        // generic one in every case.
        EXPECT_EQ(resolver.current_app_name(), resolver.ElementResolver::current_app_name());
    }
}

}  // namespace
