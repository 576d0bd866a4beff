/*
 * Builds a row writer that turns each recorded accessibility row into an activity item and saves
 * it through the service's database access, then installs that writer in the process-wide handle
 * the recorder reads from. The writer captures the shared service pointer, so the service stays
 * alive for as long as the writer stays installed.
 */
#include "engine/activity_recording/activity_recording.hpp"

#include <mutex>

#include "repository/activity_log_repository.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/activity_rows.hpp"

namespace engine::activity_recording {

namespace ax = window_details_collector::macos::macos_accessibility_engine;

void store_recorded_rows_in(std::shared_ptr<const configuration::state::ServiceAccess> app) {
    // Only the row's own fields vary between items; the user, the OS text and the similarity value
    // are the same fixed strings for every row.
    auto writer = std::make_shared<const ax::ActivityRowWriter>([app](const ax::ActivityRow& row) -> core::Result<void> {
        const entity::activity_item::ActivityItem item{
            .timestamp = row.timestamp,
            .user_id = "default",
            .window_title = row.window_title,
            .window_app_name = row.app_name,
            .os_details = "macOS",
            .similarity_percentage_to_previous_ocr_text = "0.0",
            .element_tree_dump = row.element_tree_dump,
            .detected_actions = row.detected_actions,
            .automation_id = row.automation_id,
        };
        // A failed save makes the writer return the error through TRY; the row is not retried
        // here.
        TRY(app->db_mut(
            [&](SQLite::Database& db) { return repository::activity_log_repository::save_activity_item(db, item); }));
        return {};
    });
    auto& handle = ax::APP_HANDLE();
    // Replaces any writer installed before, under the handle's mutex, so the latest call decides
    // where rows go.
    std::lock_guard lock(handle.mutex);
    handle.value = std::move(writer);
}

}  // namespace engine::activity_recording
