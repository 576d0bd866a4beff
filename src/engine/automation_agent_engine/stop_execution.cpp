#include "engine/automation_agent_engine/stop_execution.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "core/log.hpp"

namespace engine::automation_agent_engine {
namespace {

// The active run's stop source. Its lock is always taken alone: stop callbacks
// (which wake sleeps and transfers) run after it is released.
struct ActiveStopSource {
    std::mutex mutex;
    std::optional<std::stop_source> source;
};

ActiveStopSource& active() {
    static ActiveStopSource instance;
    return instance;
}

}  // namespace

ActiveRun::ActiveRun(std::stop_source source) : source_(std::move(source)) {
    std::lock_guard lock(active().mutex);
    active().source = source_;
}

ActiveRun::~ActiveRun() {
    std::lock_guard lock(active().mutex);
    if (active().source == source_) active().source.reset();
}

core::Result<void> stop_execution() {
    core::logger_for("Vestrel::engine::automation_agent_engine")->info("Stopping automation execution");
    SHOULD_STOP_EXECUTION.store(true);
    std::stop_source target(std::nostopstate);
    {
        std::lock_guard lock(active().mutex);
        if (active().source) target = *active().source;
    }
    target.request_stop();
    return {};
}

}  // namespace engine::automation_agent_engine
