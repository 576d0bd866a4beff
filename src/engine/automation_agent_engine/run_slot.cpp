#include "engine/automation_agent_engine/run_slot.hpp"

#include <utility>

#include "engine/automation_agent_engine/stop_execution.hpp"

namespace engine::automation_agent_engine {

RunLease::RunLease(RunSlot& slot, std::uint64_t number, std::stop_token stop)
    : slot_(&slot), number_(number), stop_(std::move(stop)) {}

RunLease::RunLease(RunLease&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), number_(other.number_), stop_(std::move(other.stop_)) {}

RunLease::~RunLease() {
    if (slot_) slot_->give_back(number_, core::fail(std::string(kNoOutcomeText)));
}

void RunLease::give_back(core::Result<void> outcome) && {
    std::exchange(slot_, nullptr)->give_back(number_, std::move(outcome));
}

namespace {

// The lock of another process's run, taken for this process; none while that
// process holds it. Without a shared file there is nothing to take.
core::Result<std::optional<core::ExclusiveFileLock>> take_shared_lock(
    const std::optional<std::filesystem::path>& file) {
    if (!file) return std::nullopt;
    auto taken = core::ExclusiveFileLock::try_take(*file);
    if (!taken) return core::fail(taken.error());
    if (!*taken) return core::fail(std::string(kRunInProgressText));
    return std::move(*taken);
}

}  // namespace

void RunSlot::share_across_processes(std::optional<std::filesystem::path> lock_file) {
    std::lock_guard lock(mutex_);
    shared_lock_file_ = std::move(lock_file);
}

std::optional<std::filesystem::path> RunSlot::shared_lock_file() const {
    std::lock_guard lock(mutex_);
    return shared_lock_file_;
}

core::Result<RunLease> RunSlot::take() {
    std::lock_guard lock(mutex_);
    if (held_) return core::fail(std::string(kRunInProgressText));
    shared_lock_ = TRY(take_shared_lock(shared_lock_file_));
    held_ = true;
    source_ = std::stop_source();
    SHOULD_STOP_EXECUTION.store(false);
    return RunLease(*this, ++admitted_, source_.get_token());
}

bool RunSlot::while_no_run(const std::function<void()>& body) {
    std::lock_guard lock(mutex_);
    if (held_) return false;
    auto shared = take_shared_lock(shared_lock_file_);
    if (!shared) return false;
    body();
    return true;
}

bool RunSlot::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::optional<std::uint64_t> RunSlot::holder() const {
    std::lock_guard lock(mutex_);
    if (!held_) return std::nullopt;
    return admitted_;
}

std::uint64_t RunSlot::admitted() const {
    std::lock_guard lock(mutex_);
    return admitted_;
}

void RunSlot::stop() {
    std::stop_source target(std::nostopstate);
    {
        std::lock_guard lock(mutex_);
        SHOULD_STOP_EXECUTION.store(true);
        if (held_) target = source_;
    }
    target.request_stop();
}

bool RunSlot::wait_until_free(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return freed_.wait_for(lock, limit, [&] { return !held_; });
}

std::optional<FinishedRun> RunSlot::last_finished() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void RunSlot::give_back(std::uint64_t number, core::Result<void> outcome) {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        shared_lock_.reset();
        source_ = std::stop_source(std::nostopstate);
        last_ = FinishedRun{number, std::move(outcome)};
    }
    freed_.notify_all();
}

RunSlot& RUN_SLOT() {
    static RunSlot slot;
    return slot;
}

}  // namespace engine::automation_agent_engine
