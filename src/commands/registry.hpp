#pragma once
// The command registry: the shell hands it every command call of the page. It
// looks the name up in its fixed table, decodes the arguments, runs the body on
// the UI thread (UI commands) or as a task on the asynchronous runtime (task
// commands) and answers the call exactly once. It keeps no state between calls.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "commands/answer_channel.hpp"
#include "commands/app_context.hpp"
#include "commands/command_definition.hpp"
#include "commands/payload.hpp"

namespace core {
class Runtime;
}  // namespace core

namespace commands {

struct Call {
    std::string name;
    Payload payload;
    AnswerChannel answer;
};

class Registry {
public:
    // `table` and `app` must outlive the registry and every task it started.
    Registry(std::span<const CommandDefinition> table, const AppContext& app, core::Runtime& runtime);

    // Handles a call of a known command and answers it (now for a UI command,
    // later from its task for a task command). For a name the table lacks it
    // returns false and leaves the call untouched for the shell to answer.
    bool dispatch(Call& call);

    const CommandDefinition* find(std::string_view name) const;

private:
    std::unordered_map<std::string_view, const CommandDefinition*> by_name_;
    const AppContext& app_;
    core::Runtime& runtime_;
};

// The shell's answer to a name the registry did not handle.
std::string not_found_text(std::string_view name);

}  // namespace commands
