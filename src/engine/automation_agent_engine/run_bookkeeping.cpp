#include "engine/automation_agent_engine/run_bookkeeping.hpp"

#include <SQLiteCpp/Database.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "repository/run_memory_repository.hpp"
#include "repository/run_records.hpp"

namespace engine::automation_agent_engine {

void finalize_execution_run(const RunContext& run, std::string_view status,
                            const std::optional<std::string>& error_message) {
    {
        auto& run_id = CURRENT_EXECUTION_RUN_ID();
        std::lock_guard lock(run_id.mutex);
        if (run_id.value) {
            std::string memory;
            {
                auto& store = MEMORY_STORE();
                std::lock_guard memory_lock(store.mutex);
                memory = store.value;
            }
            auto closed = repository::run_records::close_execution_run(run.store, *run_id.value, status,
                                                                       error_message, memory);
            if (!closed) logger()->error("Failed to update execution run status: {}", closed.error());
        }
        run_id.value.reset();
    }
    {
        auto& step_id = CURRENT_STEP_ID();
        std::lock_guard lock(step_id.mutex);
        step_id.value.reset();
    }
    automation_log::close_automation_log_file();
}

core::Result<void> update_execution_progress(const RunContext& run, const std::optional<std::string>& message,
                                             float progress) {
    if (progress != 100.0f) return {};
    run.events.emit("playback_status",
                    {{"isPlaying", false},
                     {"progress", 100.0},
                     {"statusMessage", message ? nlohmann::json(*message) : nlohmann::json()}});
    return {};
}

std::optional<std::string> load_long_term_memory_for_run(const RunContext& run, std::int64_t run_id) {
    auto text = run.store.db([&](SQLite::Database& db) {
        return repository::run_memory_repository::get_concatenated_oldest_first(db, run_id);
    });
    if (!text) {
        logger()->warn("Failed to load long-term memory for run {}: {:?}", run_id, text.error());
        return std::nullopt;
    }
    if (text->empty()) return std::nullopt;
    return std::move(*text);
}

}  // namespace engine::automation_agent_engine
