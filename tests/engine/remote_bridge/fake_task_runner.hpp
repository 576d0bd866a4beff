#pragma once
// Where remote tasks run, for bridge tests: records each run and generation,
// answers with scripted outcomes, and can hold runs until released or stopped.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/remote_bridge/task_runner.hpp"

namespace bridge_test {

namespace engine_run = engine::automation_agent_engine;
using engine::synthetic_automation::SyntheticGenerationResponse;

struct RunCall {
    engine_run::RunRequest request;
    bool agent_mode = false;
};

struct GenerateCall {
    std::string prompt;
    std::string name;
};

class FakeTaskRunner final : public engine::remote_bridge::TaskRunner {
public:
    core::Result<void> run(const engine_run::RunLease& lease, const engine_run::RunRequest& request,
                           bool agent_mode) override {
        std::unique_lock lock(mutex_);
        runs_.push_back({request, agent_mode});
        changed_.notify_all();
        const auto stop = lease.stop_token();
        changed_.wait_for(lock, stop, std::chrono::seconds(10), [&] { return !held_; });
        return outcome;
    }

    core::Result<SyntheticGenerationResponse> generate(const std::string& prompt, const std::string& name) override {
        std::lock_guard lock(mutex_);
        generations_.push_back({prompt, name});
        return generation;
    }

    // Runs from now on wait for release() or a stop of their own run.
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    bool wait_for_runs(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return runs_.size() >= count; });
    }
    std::vector<RunCall> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }
    std::vector<GenerateCall> generations() const {
        std::lock_guard lock(mutex_);
        return generations_;
    }

    // Set before the calls.
    core::Result<void> outcome;
    core::Result<SyntheticGenerationResponse> generation = SyntheticGenerationResponse{};

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool held_ = false;
    std::vector<RunCall> runs_;
    std::vector<GenerateCall> generations_;
};

}  // namespace bridge_test
