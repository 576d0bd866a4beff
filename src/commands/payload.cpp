#include "commands/payload.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <variant>

namespace commands {

struct Payload::State {
    std::variant<nlohmann::json, std::vector<std::uint8_t>> content;
    // argument key -> first field repeated directly inside its object
    std::map<std::string, std::string, std::less<>> duplicated_fields;
    std::set<std::string, std::less<>> repeated_arguments;
};

Payload::Payload() : Payload(std::make_shared<State>(State{nlohmann::json::object(), {}, {}})) {}

Payload::Payload(std::shared_ptr<const State> state) : state_(std::move(state)) {}

Payload Payload::from_json(nlohmann::json value) { return from_checked({std::move(value), {}}); }

core::Result<Payload> Payload::parse(std::string_view json_text) {
    return from_checked(TRY(core::json_parse::parse_checked(json_text)));
}

Payload Payload::from_checked(core::json_parse::CheckedJson parsed) {
    if (parsed.value.is_binary()) return from_bytes(std::move(parsed.value.get_binary()));
    std::map<std::string, std::string, std::less<>> duplicated_fields;
    std::set<std::string, std::less<>> repeated_arguments;
    for (auto& repeat : parsed.repeated_keys) {
        // Only the arguments and the objects that are themselves arguments matter.
        if (repeat.object_path.empty())
            repeated_arguments.insert(std::move(repeat.key));
        else if (repeat.object_path.size() == 1)
            duplicated_fields.try_emplace(std::move(repeat.object_path.front()), std::move(repeat.key));
    }
    return Payload(std::make_shared<State>(
        State{std::move(parsed.value), std::move(duplicated_fields), std::move(repeated_arguments)}));
}

Payload Payload::from_bytes(std::vector<std::uint8_t> bytes) {
    return Payload(std::make_shared<State>(State{std::move(bytes), {}, {}}));
}

bool Payload::is_bytes() const { return std::holds_alternative<std::vector<std::uint8_t>>(state_->content); }

const nlohmann::json* Payload::member(std::string_view key) const {
    const auto* value = std::get_if<nlohmann::json>(&state_->content);
    if (value == nullptr || !value->is_object()) return nullptr;
    auto it = value->find(key);
    return it == value->end() ? nullptr : &*it;
}

std::optional<std::string> Payload::duplicated_field(std::string_view key) const {
    auto it = state_->duplicated_fields.find(key);
    if (it == state_->duplicated_fields.end()) return std::nullopt;
    return it->second;
}

bool Payload::repeats_argument(std::string_view key) const { return state_->repeated_arguments.contains(key); }

}  // namespace commands
