#include "commands/registry.hpp"

#include <fmt/format.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/decode.hpp"
#include "commands/invocation.hpp"
#include "core/runtime.hpp"

namespace commands {

namespace {

core::Result<nlohmann::ordered_json> run_body(const CommandDefinition& spec, const Invocation& call) {
    if (spec.body == nullptr) return core::fail(fmt::format("{} is not available yet", spec.name));
    // Nothing may throw across the command boundary: an escaped exception becomes the failure text.
    try {
        return spec.body(call);
    } catch (const std::exception& error) {
        return core::fail(error.what());
    } catch (...) {
        return core::fail(fmt::format("{} failed", spec.name));
    }
}

void decode_run_answer(const CommandDefinition& spec, const AppContext& app, core::Runtime& runtime,
                       const Payload& payload, AnswerChannel& answer) {
    auto args = decode_args(spec, payload);
    if (!args) return answer.reject(std::move(args).error());
    Invocation call(spec.name, app, runtime, std::move(*args));
    answer.answer(run_body(spec, call));
}

}  // namespace

Registry::Registry(std::span<const CommandDefinition> table, const AppContext& app, core::Runtime& runtime)
    : app_(app), runtime_(runtime) {
    for (const auto& spec : table) by_name_.emplace(spec.name, &spec);
}

const CommandDefinition* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

bool Registry::dispatch(Call& call) {
    const CommandDefinition* spec = find(call.name);
    if (spec == nullptr) return false;
    if (spec->runs == Runs::Ui) {
        AnswerChannel answer = std::move(call.answer);
        decode_run_answer(*spec, app_, runtime_, call.payload, answer);
        return true;
    }
    boost::asio::post(runtime_.io(),
                      [spec, &app = app_, &runtime = runtime_, payload = std::move(call.payload),
                       answer = std::move(call.answer)]() mutable {
                          decode_run_answer(*spec, app, runtime, payload, answer);
                      });
    return true;
}

std::string not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

}  // namespace commands
