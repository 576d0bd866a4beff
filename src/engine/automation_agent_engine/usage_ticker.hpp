#pragma once
// The usage ticker of a run: tick_usage at once and then every 10 s on a timer
// of the asynchronous runtime, until a tick finds no metered session or the run
// cancels it. Ticks run on the runtime's threads beside the run's own.
//
//   UsageTicker ticker(runtime.io(), run, rate);
//   ... the run ...
//   ticker.cancel();  // no tick runs after this returns

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::chrono::seconds kUsageTickPeriod{10};

class UsageTicker {
public:
    // `run` must outlive the ticker's cancel.
    UsageTicker(boost::asio::io_context& io, const RunContext& run, std::int32_t rate);
    ~UsageTicker();
    UsageTicker(const UsageTicker&) = delete;
    UsageTicker& operator=(const UsageTicker&) = delete;

    // Waits for a tick in progress, then stops the timer for good.
    void cancel();

private:
    struct State;
    static void schedule(const std::shared_ptr<State>& state, std::chrono::seconds delay);

    std::shared_ptr<State> state_;
};

}  // namespace engine::automation_agent_engine
