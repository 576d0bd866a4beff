// Cost of what a run does with a reply that types a list of pairs into a
// password field, at growing lengths of the list: parse it (each field's
// secrecy is asked once per path), remember every pair's text as a typed secret
// and mask the reply for the log and the session. Every pair holds a secret of
// its own, the worst case for the mask. The time per pair stays flat when the
// whole path is linear in the reply.

#include <benchmark/benchmark.h>

#include <string>

#include "core/typed_secrets.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "engine/action_parsing/secure_input.hpp"

namespace {

namespace parsing = engine::action_parsing;

// One password field, shown as element 1 of the application "Browser".
class PasswordForm final : public parsing::ElementResolver {
public:
    PasswordForm() {
        field_.role = "AXTextField";
        field_.subrole = "AXSecureTextField";
        field_.path = "AXTextField:Password";
    }
    std::optional<parsing::ActionableElement> element_by_index(std::size_t n) const override {
        return n == 1 ? std::optional(field_) : std::nullopt;
    }
    std::optional<parsing::ActionableElement> element_by_path(std::string_view path) const override {
        return path == field_.path ? std::optional(field_) : std::nullopt;
    }
    std::optional<engine::types::AppState> current_app_state() const override {
        engine::types::AppState state;
        state.active_app = "Browser";
        return state;
    }

private:
    parsing::ActionableElement field_;
};

std::string secure_list(std::size_t pairs) {
    std::string reply = "TYPE:";
    for (std::size_t i = 0; i < pairs; ++i) {
        if (i > 0) reply += ":::";
        reply += "1:pw-" + std::to_string(1'000'000 + i);
    }
    return reply + " || sign in";
}

void BM_SecureListMask(benchmark::State& state) {
    const auto pairs = static_cast<std::size_t>(state.range(0));
    const std::string reply = secure_list(pairs);
    const PasswordForm form;
    for (auto _ : state) {
        core::typed_secrets::forget_all();
        auto action = parsing::parse_agent_action(reply, form);
        if (!action) state.SkipWithError("the list did not parse");
        core::typed_secrets::remember(parsing::secure_texts(*action));
        benchmark::DoNotOptimize(core::typed_secrets::masked(reply));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pairs));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void doubling_lists(benchmark::internal::Benchmark* bench) {
    for (int pairs : {2'000, 4'000, 8'000, 16'000, 32'000, 64'000}) bench->Arg(pairs);
}

BENCHMARK(BM_SecureListMask)->Apply(doubling_lists)->Unit(benchmark::kMillisecond);

}  // namespace
