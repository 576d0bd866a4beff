// Costs on the path of every page call: the name lookup and the key-by-key
// decoding; and, for calls that arrive as text (vestrel-invoke), reading the
// payload with the check for fields given twice, against a plain parse.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/decode.hpp"
#include "commands/registry.hpp"
#include "configuration/state.hpp"
#include "core/events.hpp"
#include "core/runtime.hpp"

namespace {

// Eight top-level keys, one of them null and one an array, shared by the plain parse, the
// duplicate-tracking parse and the decode so that all three are timed on the same text.
const char* kSchedulePayload =
    R"({"automationId": 12, "recurrenceType": "weekly", "recurrenceDays": [1, 3, 5],
    "executionHour": 9, "executionMinute": 30, "timezone": "Europe/Paris", "persistentRunId": null,
    "continuationPrompt": "carry on from yesterday"})";

// Members are built in declaration order, and `app` and `registry` are built from the members
// above them, so moving `registry` above `app` or `runtime` would hand it unbuilt members.
struct Fixture {
    core::AppHandle events;
    configuration::state::AppState state;
    commands::AppContext app{events, state};
    core::Runtime runtime{1};
    commands::Registry registry{commands::command_table(), app, runtime};
};

// Built once on first use and shared by every benchmark here, so the registry's construction stays
// outside each timed loop.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LookupKnownName(benchmark::State& state) {
    auto& registry = fixture().registry;
    for (auto _ : state) benchmark::DoNotOptimize(registry.find("get_execution_history_paginated"));
}
BENCHMARK(BM_LookupKnownName);

// The name differs from the known one only in its last letter, so this times a miss against a near
// match.
void BM_LookupUnknownName(benchmark::State& state) {
    auto& registry = fixture().registry;
    for (auto _ : state) benchmark::DoNotOptimize(registry.find("get_execution_history_paginatex"));
}
BENCHMARK(BM_LookupUnknownName);

void BM_ParsePlainJson(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(kSchedulePayload));
}
BENCHMARK(BM_ParsePlainJson);

void BM_ParsePayloadTrackingDuplicates(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(commands::Payload::parse(kSchedulePayload));
}
BENCHMARK(BM_ParsePayloadTrackingDuplicates);

// The spec lookup and the payload parse happen once before the loop, so only `decode_args` is
// timed; `spec` is used unchecked, so the name must be in the command table.
void BM_DecodeEightKeys(benchmark::State& state) {
    const auto* spec = fixture().registry.find("create_schedule");
    auto payload = commands::Payload::parse(kSchedulePayload).value();
    for (auto _ : state) benchmark::DoNotOptimize(commands::decode_args(*spec, payload));
}
BENCHMARK(BM_DecodeEightKeys);

}  // namespace
