/*
 * Opens a run log under a private HOME and keeps the open file's path, leaving path_ empty when
 * opening fails.
 */
#include "support/temp_run_log.hpp"

#include <mutex>

#include "engine/automation_log/automation_log.hpp"

namespace test_support {

TempRunLog::TempRunLog(std::int64_t automation_id, std::string_view task)
    : env_{{"HOME", home_.path().string()}} {
    namespace automation_log = engine::automation_log;
    // HOME already points at home_ here, because env_ is initialized before the body runs.
    if (!automation_log::init_automation_log_file(automation_id, task)) return;
    auto& open = automation_log::AUTOMATION_LOG_FILE();
    std::lock_guard lock(open.mutex);
    // The path is read under the log file's own lock.
    if (open.value) path_ = open.value->path();
}

}  // namespace test_support
