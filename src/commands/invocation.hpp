#pragma once
// One decoded call as a body sees it: the command name, the application handle,
// the runtime that carries the tasks a body starts, and the arguments that were given. The decoder has
// already checked every key against its kind, so the typed reads below cannot fail for keys of the table.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "commands/app_context.hpp"

namespace core {
class Runtime;
}  // namespace core

namespace commands {

using DecodedArgs = std::map<std::string, nlohmann::json, std::less<>>;

class Invocation {
public:
    Invocation(std::string_view command, const AppContext& app, core::Runtime& runtime, DecodedArgs args)
        : command_(command), app_(app), runtime_(runtime), args_(std::move(args)) {}

    std::string_view command() const { return command_; }
    const AppContext& app() const { return app_; }
    // The registry's runtime: a task started here lives as long as the registry's.
    core::Runtime& runtime() const { return runtime_; }

    // A required key's value.
    template <class T>
    T arg(std::string_view key) const {
        return json_arg(key).template get<T>();
    }
    // An optional key's value; none when the key was absent or null.
    template <class T>
    std::optional<T> optional_arg(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end()) return std::nullopt;
        return it->second.template get<T>();
    }
    // Asking for a key the command does not have is a programming error; it
    // throws, and the registry answers the call with the text.
    const nlohmann::json& json_arg(std::string_view key) const {
        auto it = args_.find(key);
        if (it == args_.end())
            throw std::logic_error(std::string(command_) + " has no argument " + std::string(key));
        return it->second;
    }

private:
    std::string_view command_;
    const AppContext& app_;
    core::Runtime& runtime_;
    DecodedArgs args_;
};

}  // namespace commands
