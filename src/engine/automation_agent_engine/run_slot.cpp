#include "engine/automation_agent_engine/run_slot.hpp"

#include <mutex>
#include <utility>

#include "core/exclusive_slot.hpp"
#include "core/heap.hpp"
#include "engine/automation_agent_engine/run_slot_sharing.hpp"
#include "engine/automation_agent_engine/stop_execution.hpp"

namespace engine::automation_agent_engine {

namespace {

// The process-wide slot's share with other processes. Lock order: the slot's
// lock, then this one.
struct SlotSharing {
    std::mutex mutex;
    RunSlotPlace place;
    std::vector<core::ExclusiveSlot> held;  // while a run of this process holds the slot
};

SlotSharing& SHARING() {
    static SlotSharing sharing;
    return sharing;
}

// The shared slot's files for a run of this process, none while another run
// holds them; no files when nothing is shared. Fails, saying why, when they
// cannot be found or taken (held by something that is not a run included).
core::Result<std::optional<std::vector<core::ExclusiveSlot>>> take_shared_lock() {
    RunSlotPlace place;
    {
        std::lock_guard lock(SHARING().mutex);
        place = SHARING().place;
    }
    if (!place) return std::vector<core::ExclusiveSlot>{};
    const auto refused = [](const std::string& why) { return core::fail("No automation can start: " + why); };
    const auto files = place();
    if (!files) return refused(files.error());
    auto taken = take_run_slot_files(*files);
    if (!taken) return refused(taken.error());
    return std::move(*taken);
}

void hold_shared_lock(std::vector<core::ExclusiveSlot> held) {
    std::lock_guard guard(SHARING().mutex);
    SHARING().held = std::move(held);
}

}  // namespace

void share_run_slot_across_processes(RunSlotPlace place) {
    std::lock_guard lock(SHARING().mutex);
    SHARING().place = std::move(place);
}

RunSlotPlace shared_run_slot_place() {
    std::lock_guard lock(SHARING().mutex);
    return SHARING().place;
}

core::Result<std::optional<std::vector<core::ExclusiveSlot>>> take_run_slot_files(
    const RunSlotFiles& files, const core::ExclusiveSlot::Options& options) {
    // A data folder the user shares keeps the mode the user gave it, and one of
    // another account is where the processes on the store meet.
    auto kept = options;
    kept.keep_folder_mode = true;
    kept.foreign_folder = true;
    return core::ExclusiveSlot::try_take_all(files, kept);
}

core::Result<bool> while_no_run_anywhere(const std::function<void()>& body) {
    // Held, the shared lock keeps out the starts of this process too.
    auto shared = TRY(take_shared_lock());
    if (!shared || RUN_SLOT().held()) return false;
    body();
    return true;
}

RunLease::RunLease(RunSlot& slot, std::uint64_t number, std::stop_token stop)
    : slot_(&slot), number_(number), stop_(std::move(stop)) {}

RunLease::RunLease(RunLease&& other) noexcept
    : slot_(std::exchange(other.slot_, nullptr)), number_(other.number_), stop_(std::move(other.stop_)) {}

RunLease::~RunLease() {
    if (slot_) slot_->give_back(number_, core::fail(std::string(kNoOutcomeText)), RunEnd::AsClosed);
}

void RunLease::announce(const ClosingEvents& closing) const {
    if (slot_) slot_->announce(number_, closing);
}

void RunLease::give_back(core::Result<void> outcome) && {
    std::exchange(slot_, nullptr)->give_back(number_, std::move(outcome), RunEnd::AsClosed);
}

void RunLease::give_back_stopped() && {
    std::exchange(slot_, nullptr)->give_back(number_, {}, RunEnd::StoppedBeforeTheRun);
}

core::Result<RunLease> RunSlot::take() {
    std::lock_guard lock(mutex_);
    if (held_) return core::fail(std::string(kRunInProgressText));
    auto shared = TRY(take_shared_lock());
    if (!shared) return core::fail(std::string(kRunInProgressText));
    hold_shared_lock(std::move(*shared));
    held_ = true;
    source_ = std::stop_source();
    // A run stopped before its admission starts stopped; its fresh source has
    // no stop callback yet that could run under the lock.
    const bool stopped = stopping_admissions_ > 0;
    SHOULD_STOP_EXECUTION.store(stopped);
    if (stopped) source_.request_stop();
    return RunLease(*this, ++admitted_, source_.get_token());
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

void RunSlot::stop_runs_after(std::uint64_t after) {
    std::stop_source target(std::nostopstate);
    {
        std::lock_guard lock(mutex_);
        ++stopping_admissions_;
        if (held_ && admitted_ > after) {
            SHOULD_STOP_EXECUTION.store(true);
            target = source_;
        }
    }
    target.request_stop();
}

void RunSlot::end_stopping_admissions() {
    std::lock_guard lock(mutex_);
    --stopping_admissions_;
}

bool RunSlot::wait_until_free(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return freed_.wait_for(lock, limit, [&] { return !held_; });
}

std::optional<FinishedRun> RunSlot::last_finished() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void RunSlot::announce(std::uint64_t number, const ClosingEvents& closing) {
    std::lock_guard lock(mutex_);
    if (held_ && admitted_ == number && !announced_) announced_ = closing;
}

void RunSlot::give_back(std::uint64_t number, core::Result<void> outcome, RunEnd end) {
    std::optional<ClosingEvents> announced;
    {
        std::lock_guard lock(mutex_);
        announced = std::exchange(announced_, std::nullopt);
    }
    // Sent while the slot is still held, outside its lock: a listener may ask about it.
    if (announced) send_closing_events(*announced, outcome, end);
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        hold_shared_lock({});
        source_ = std::stop_source(std::nostopstate);
        last_ = FinishedRun{number, std::move(outcome)};
    }
    freed_.notify_all();
    // What the run's steps kept of the heap is not needed at rest.
    core::heap::return_unused();
}

LaterRunsStop::LaterRunsStop(RunSlot& slot) : slot_(slot), after_(slot.admitted()) {}

LaterRunsStop::~LaterRunsStop() {
    if (stopped_.load()) slot_.end_stopping_admissions();
}

void LaterRunsStop::stop() {
    if (!stopped_.exchange(true)) slot_.stop_runs_after(after_);
}

bool LaterRunsStop::admitted_any() const { return slot_.admitted() > after_; }

bool LaterRunsStop::holds_slot() const { return slot_.holder().value_or(0) > after_; }

RunSlot& RUN_SLOT() {
    static RunSlot slot;
    return slot;
}

}  // namespace engine::automation_agent_engine
