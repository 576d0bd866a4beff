/*
 * Keeps one entry per process id: its state, bounded stdout and stderr buffers, and the child
 * handle, behind a lock that readers share and writers hold alone. insert seeds the buffers from
 * the state's text, the output readers append to them, and get returns a copy of the state with
 * the buffered text filled back in. record_end closes an entry only once and drops its child,
 * after which kill_process finds no child to signal.
 */
#include "engine/terminal/executor/process_registry.hpp"

#include <signal.h>

#include <mutex>
#include <utility>

namespace engine::terminal::executor {

void ProcessRegistry::insert(ProcessState state, std::shared_ptr<core::process::Child> child) {
    std::unique_lock lock(mutex_);
    // The state's own text fields are moved into the bounded buffers and left empty, so the stored
    // state holds no output; get rebuilds them.
    Entry entry{.state = std::move(state), .stdout_output = {}, .stderr_output = {}, .child = std::move(child)};
    entry.stdout_output.append(std::exchange(entry.state.stdout_text, {}));
    entry.stderr_output.append(std::exchange(entry.state.stderr_text, {}));
    std::string id = entry.state.id;
    // Reusing an id replaces the old entry with its output and its child handle.
    processes_.insert_or_assign(std::move(id), std::move(entry));
}

std::optional<ProcessState> ProcessRegistry::get(std::string_view id) const {
    std::shared_lock lock(mutex_);
    auto it = processes_.find(std::string(id));
    if (it == processes_.end()) return std::nullopt;
    // A copy is returned, so the caller reads it without holding the lock.
    ProcessState state = it->second.state;
    state.stdout_text = it->second.stdout_output.text();
    state.stderr_text = it->second.stderr_output.text();
    return state;
}

void ProcessRegistry::append(std::string_view id, Stream stream, std::string_view text) {
    std::unique_lock lock(mutex_);
    auto it = processes_.find(std::string(id));
    // Text for an id that is not in the registry is dropped without error.
    if (it == processes_.end()) return;
    (stream == Stream::Stdout ? it->second.stdout_output : it->second.stderr_output).append(text);
}

void ProcessRegistry::mark_background(std::string_view id) {
    std::unique_lock lock(mutex_);
    if (auto it = processes_.find(std::string(id)); it != processes_.end())
        it->second.state.is_background = true;
}

void ProcessRegistry::record_end(std::string_view id, std::optional<std::int32_t> exit_code) {
    std::unique_lock lock(mutex_);
    auto it = processes_.find(std::string(id));
    // Only the first end counts: a second call, or one for an unknown id, changes nothing.
    if (it == processes_.end() || !it->second.state.is_running) return;
    auto& state = it->second.state;
    state.is_running = false;
    state.ended_at = now_ms();
    // An end with no code keeps whatever code the state already held.
    if (exit_code) state.exit_code = exit_code;
    // Dropping the child here makes child() return null for an ended process.
    it->second.child.reset();
}

std::shared_ptr<core::process::Child> ProcessRegistry::child(std::string_view id) const {
    std::shared_lock lock(mutex_);
    auto it = processes_.find(std::string(id));
    return it == processes_.end() ? nullptr : it->second.child;
}

core::Result<void> kill_process(std::string_view id) {
    auto state = REGISTRY.get(id);
    if (!state) return core::fail("Process not found: " + std::string(id));
    if (!state->is_running) return core::fail("Process is not running");
    auto child = REGISTRY.child(id);
    if (!state->pid || !child) return core::fail("Process has no PID");
    // SIGTERM goes to the whole process group. Success means only that the signal was sent;
    // is_running changes only through record_end.
    auto sent = child->signal_group(SIGTERM);
    if (!sent) {
        // This error text is passed back unchanged; other errors get a prefix.
        if (sent.error() == "Process is not running") return sent;
        return core::fail("Failed to kill process: " + sent.error());
    }
    return {};
}

std::optional<std::pair<std::string, std::string>> get_process_output(std::string_view id) {
    auto state = REGISTRY.get(id);
    if (!state) return std::nullopt;
    // Both texts are copies taken under the registry's lock, as bounded as the buffers they came
    // from.
    return std::pair{state->stdout_text, state->stderr_text};
}

bool is_process_running(std::string_view id) {
    auto state = REGISTRY.get(id);
    return state && state->is_running;
}

}  // namespace engine::terminal::executor
