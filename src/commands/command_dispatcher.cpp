/*
 * Turns a command registry into the shell's handler. Known names become a Call whose reply is
 * wrapped in an AnswerChannel. The second form owns its registry over the full table, held in
 * shared storage that the returned closure keeps alive.
 */
#include "commands/command_dispatcher.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "commands/command_table.hpp"

namespace commands {

platform::shell::CommandHandler command_dispatcher(Registry& registry) {
    return [&registry](const std::string& name, const core::json_parse::CheckedJson& payload,
                       platform::shell::CommandReply reply) {
        // Only a known name is worth copying the payload for.
        if (registry.find(name) == nullptr) return reply(core::fail(not_found_text(name)));
        // Because the reply becomes an AnswerChannel, a call the registry drops without answering
        // still gets a failure.
        Call call{name, Payload::from_checked(payload), AnswerChannel(std::move(reply))};
        registry.dispatch(call);
    };
}

platform::shell::CommandHandler command_dispatcher(core::AppHandle& events,
                                                   configuration::state::AppState& state,
                                                   core::Runtime& runtime) {
    struct Served {
        Served(core::AppHandle& events, configuration::state::AppState& state, core::Runtime& runtime)
            : app(events, state), registry(command_table(), app, runtime) {}
        AppContext app;
        Registry registry;
    };
    auto served = std::make_shared<Served>(events, state, runtime);
    return [served, dispatch = command_dispatcher(served->registry)](
               const std::string& name, const core::json_parse::CheckedJson& payload,
               platform::shell::CommandReply reply) {
        dispatch(name, payload, std::move(reply));
    };
}

}  // namespace commands
