/*
 * Builds the probes of process-wide state and compares their snapshots around each test.
 * OnTestStart stores one snapshot per probe in before_, in the probes' order. OnTestEnd takes
 * fresh snapshots and joins every difference found by changes into a single failure. Pointer slots
 * show the installed object's address, flags show a word, and the environment shows entry names
 * only.
 */
#include "support/process_state_guard.hpp"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string_view>

#include "core/clock.hpp"
#include "core/log.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_model_settings.hpp"
#include "support/scoped_random.hpp"
#include "support/scoped_run_slot_sharing.hpp"
#include "support/scoped_script_runner.hpp"
#include "support/scoped_secret_store.hpp"
#include "support/scoped_shell.hpp"
#include "support/scoped_stop_flag.hpp"
#include "support/scoped_terminal_handle.hpp"

namespace test_support {
namespace {

using Snapshot = Probe::Snapshot;

template <class Pointer>
Snapshot address(const Pointer& pointer) {
    // std::to_address takes raw and smart pointers alike; a null one shows as "none", so
    // installing or removing an object shows up as a change.
    const void* raw = std::to_address(pointer);
    return {{"", raw ? fmt::format("{}", raw) : "none"}};
}

// A probe of a slot whose value is a pointer.
template <class Slot>
Probe installed(std::string name) {
    // A Slot is constructed on each snapshot just to read what installed() returns at that moment.
    return {std::move(name), [] { return address(Slot{}.installed()); }};
}

// Loggers set up otherwise than core::logger_for sets them up: another level,
// or sinks of their own (a capture left behind).
Snapshot logging() {
    // The sinks of a logger from core::logger_for are the standard. A logger at info level with
    // exactly those sinks is left out; any other is recorded by name with its level and sink
    // count.
    const auto standard = core::logger_for("Vestrel::tests")->sinks();
    Snapshot loggers;
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& logger) {
        if (logger->level() == spdlog::level::info && logger->sinks() == standard) return;
        const auto level = spdlog::level::to_string_view(logger->level());
        loggers[logger->name()] =
            fmt::format("level {}, {} sinks", std::string_view(level.data(), level.size()), logger->sinks().size());
    });
    return loggers;
}

Snapshot model_settings() {
    const auto settings = ModelSettingsSlot{}.installed();
    Snapshot entries;
    for (const auto& [provider, model] : settings.models)
        entries[std::string(engine::llm_providers::provider::provider_name(provider))] = model;
    entries["reasoning effort"] = settings.reasoning_effort;
    return entries;
}

// Lists each entry present before but absent after, then each whose value changed, then each
// present only after. Each line names the probe and, unless the entry is "", the entry in
// brackets. For example, a removed environment variable HOME gives "environment[HOME]" with no
// values, since that probe has show_values off.
std::string changes(const Probe& probe, const Snapshot& before, const Snapshot& after) {
    std::string text;
    auto add = [&](const std::string& entry, const std::string* was, const std::string* now) {
        text += fmt::format("\n  {}{}", probe.name, entry.empty() ? "" : "[" + entry + "]");
        if (!probe.show_values) return;
        text += fmt::format(": {} -> {}", was ? *was : "(absent)", now ? *now : "(absent)");
    };
    for (const auto& [entry, was] : before) {
        auto now = after.find(entry);
        if (now == after.end())
            add(entry, &was, nullptr);
        else if (now->second != was)
            add(entry, &was, &now->second);
    }
    for (const auto& [entry, now] : after)
        if (!before.contains(entry)) add(entry, nullptr, &now);
    return text;
}

}  // namespace

std::vector<Probe> process_state_probes() {
    return {
        {"clock", [] { return address(&core::clock()); }},
        installed<RandomSlot>("random source"),
        installed<DesktopSlot>("desktop"),
        installed<ScriptRunnerSlot>("script runner"),
        installed<SecretStoreSlot>("secret store"),
        installed<ShellSlot>("shell"),
        installed<TerminalHandleSlot>("terminal app handle"),
        {"environment", [] { return EnvironmentSlot{}.installed(); }, /*show_values=*/false},
        {"stop flag",
         [] {
             return Snapshot{{"", StopFlagSlot{}.installed() ? "set" : "clear"}};
         }},
        {"run slot's sharing",
         [] {
             return Snapshot{{"", RunSlotSharingSlot{}.installed() ? "shared" : "this process only"}};
         }},
        {"logging", logging},
        {"model settings", model_settings},
    };
}

ProcessStateGuard::ProcessStateGuard(std::vector<Probe> probes) : probes_(std::move(probes)) {}

void ProcessStateGuard::OnTestStart(const ::testing::TestInfo&) {
    before_.clear();
    for (const auto& probe : probes_) before_.push_back(probe.snapshot());
}

void ProcessStateGuard::OnTestEnd(const ::testing::TestInfo&) {
    std::string changed;
    // before_ was filled by OnTestStart in the same order as probes_, so index i pairs each probe
    // with its own earlier snapshot.
    for (std::size_t i = 0; i < probes_.size(); ++i) changed += changes(probes_[i], before_[i], probes_[i].snapshot());
    if (!changed.empty()) ADD_FAILURE() << "The test left process-wide state changed:" << changed;
}

}  // namespace test_support
