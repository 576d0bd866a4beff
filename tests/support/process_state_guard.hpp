#pragma once
// Fails the test that leaves process-wide state changed. Every probe takes a
// snapshot when a test starts and another once its fixture is gone; the test
// fails with one message naming every entry that differs. The test programs'
// main registers it with the probes below.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

struct Probe {
    // The state as named entries (a variable, a logger, a provider; "" for a
    // single value).
    using Snapshot = std::map<std::string, std::string>;

    std::string name;
    std::function<Snapshot()> snapshot;
    // Off where values may be private (the environment): failures then name the
    // entries only.
    bool show_values = true;
};

// This program's process-wide state: the installed clock, random source, desktop,
// script runner and secret store, the environment, the engine's stop flag, the
// loggers' levels and sinks, the terminal's app handle and the model settings.
std::vector<Probe> process_state_probes();

class ProcessStateGuard final : public ::testing::EmptyTestEventListener {
public:
    explicit ProcessStateGuard(std::vector<Probe> probes);

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    std::vector<Probe> probes_;
    std::vector<Probe::Snapshot> before_;
};

}  // namespace test_support
