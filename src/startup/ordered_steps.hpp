#pragma once
// A start-up sequence as data: numbered, named steps run in list order until one
// fails. The numbers are the steps' fixed positions in the whole sequence; gaps
// are steps whose feature is not built yet and slot in there when it is.

#include <span>
#include <string_view>

#include "core/log.hpp"
#include "core/result.hpp"

namespace startup {

template <class Context>
struct Step {
    int number;
    std::string_view name;
    core::Result<void> (*run)(Context& context);
};

template <class Context>
core::Result<void> run_steps(std::span<const Step<Context>> steps, Context& context,
                             std::string_view sequence) {
    static auto log = core::logger_for("Vestrel::startup");
    for (const auto& step : steps) {
        log->info("{} step {}: {}", sequence, step.number, step.name);
        TRY_VOID(step.run(context));
    }
    return {};
}

}  // namespace startup
