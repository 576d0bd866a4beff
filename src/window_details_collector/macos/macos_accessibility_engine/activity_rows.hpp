#pragma once
// Storing recorded actions as activity rows. The recorder and the keyboard
// monitor reach the store through APP_HANDLE, which start-up fills with a writer
// once the managed state exists; until then actions are only collected.
//
//   store_activity_row({.detected_actions = text, .window_title = t, .app_name = a, .at = when},
//                      kActionRowTexts);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/guarded.hpp"
#include "core/result.hpp"
#include "core/time.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

// One row as the recorder hands it to the store.
struct ActivityRow {
    std::string timestamp;  // local RFC 3339
    std::string window_title;
    std::string app_name;
    std::string detected_actions;
    std::string element_tree_dump;
    std::optional<std::int64_t> automation_id;
};

using ActivityRowWriter = std::function<core::Result<void>(const ActivityRow& row)>;

// The application's way to the store; none until start-up sets it.
core::Guarded<std::shared_ptr<const ActivityRowWriter>>& APP_HANDLE();

struct ActionRow {
    std::string detected_actions;
    std::string window_title;
    std::string app_name;
    // When the user acted: rows of one recording sort in the order of the actions.
    core::time::Instant at;
    std::string element_tree_dump;
};

// How a writer names itself in its log lines.
struct RowLogTexts {
    std::string_view no_handle;  // "❌ Cannot save action - app handle not set"
    std::string_view saved;      // "✅ Saved activity directly to database for {}{}"
    std::string_view failed;     // "❌ Failed to save activity item directly: {}"
};

inline constexpr RowLogTexts kActionRowTexts{
    "❌ Cannot save action - app handle not set",
    "✅ Saved activity directly to database for {}{}",
    "❌ Failed to save activity item directly: {}",
};

// Saves the row with the current recording's automation id. Failures are
// logged and dropped.
void store_activity_row(const ActionRow& row, const RowLogTexts& texts);

}  // namespace window_details_collector::macos::macos_accessibility_engine
