#include "window_details_collector/macos/macos_accessibility_engine/activity_rows.hpp"

#include <fmt/format.h>

#include <mutex>

#include "window_details_collector/macos/macos_accessibility_engine/module_log.hpp"
#include "window_details_collector/macos/macos_accessibility_engine/recorder.hpp"

namespace window_details_collector::macos::macos_accessibility_engine {

core::Guarded<std::shared_ptr<const ActivityRowWriter>>& APP_HANDLE() {
    static core::Guarded<std::shared_ptr<const ActivityRowWriter>> value;
    return value;
}

void store_activity_row(const ActionRow& row, const RowLogTexts& texts) {
    std::shared_ptr<const ActivityRowWriter> writer;
    {
        auto& handle = APP_HANDLE();
        std::lock_guard lock(handle.mutex);
        writer = handle.value;
    }
    if (!writer) {
        logger()->info(texts.no_handle);
        return;
    }
    std::optional<std::int64_t> automation_id;
    {
        auto& id = CURRENT_AUTOMATION_ID();
        std::lock_guard lock(id.mutex);
        automation_id = id.value;
    }
    auto saved = (*writer)({.timestamp = core::time::to_rfc3339_local(row.at),
                            .window_title = row.window_title,
                            .app_name = row.app_name,
                            .detected_actions = row.detected_actions,
                            .element_tree_dump = row.element_tree_dump,
                            .automation_id = automation_id});
    if (!saved) {
        logger()->info(fmt::runtime(texts.failed), saved.error());
        return;
    }
    logger()->info(fmt::runtime(texts.saved), row.app_name,
                   automation_id ? fmt::format(" (automation ID: {})", *automation_id) : std::string());
}

}  // namespace window_details_collector::macos::macos_accessibility_engine
