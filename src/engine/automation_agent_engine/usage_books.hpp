#pragma once
// The usage session of a run and its ticker: opened once the run is accepted,
// closed on every exit, which stops the metering.
//
//   auto usage = TRY(UsageBooks::open(run, runtime, automation.id));
//   ... the run ...
//   usage->close(outcome.has_value());

#include <cstdint>
#include <memory>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "engine/automation_agent_engine/usage_ticker.hpp"
#include "engine/run_context.hpp"

namespace engine::automation_agent_engine {

class UsageBooks {
public:
    // Creates the session for the user of setting `user_id`, starts the billed
    // time and the ticker (rate 200 when `use_pro_model` is exactly "true", else
    // 100). "Failed to create usage session: {error}" when the row cannot be made.
    static core::Result<std::unique_ptr<UsageBooks>> open(const RunContext& run, core::Runtime& runtime,
                                                          std::int64_t automation_id);

    // Finalises the session while its id is held, then stops metering. A second
    // call only stops again.
    void close(bool completed);

private:
    UsageBooks(const RunContext& run, core::Runtime& runtime, std::int32_t rate);

    const RunContext& run_;
    UsageTicker ticker_;
};

}  // namespace engine::automation_agent_engine
