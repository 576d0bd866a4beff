#pragma once
// One row of the command table: the command's name, its argument keys in decode
// order, where its body runs, the form of its answer and the body itself.

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "commands/kind.hpp"
#include "core/result.hpp"

namespace commands {

class Invocation;

struct KeySpec {
    std::string_view name;
    Kind kind;
    bool optional = false;
};

enum class Runs {
    Ui,    // on the shell's UI thread, answered before dispatch returns
    Task,  // on the asynchronous runtime, answered when the body finishes
};

// A body gets its decoded arguments and returns the answer value or a failure text.
using Body = core::Result<nlohmann::ordered_json> (*)(const Invocation& call);

struct CommandDefinition {
    std::string_view name;
    std::vector<KeySpec> keys;
    Runs runs;
    std::string_view answer;  // the documented answer form ("nothing", "list of Setting", ...)
    Body body = nullptr;      // nullptr while the feature behind the command is not built
};

}  // namespace commands
