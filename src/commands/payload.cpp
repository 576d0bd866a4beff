#include "commands/payload.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <variant>

namespace commands {

struct Payload::State {
    std::variant<nlohmann::json, std::vector<std::uint8_t>> content;
    // argument key -> first field repeated directly inside its object
    std::map<std::string, std::string, std::less<>> duplicated_fields;
};

namespace {

// Follows the parser's events to find fields given twice inside the objects
// that are the top-level object's members.
class DuplicateTracker {
public:
    bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
                open_.push_back({});
                break;
            case Event::array_start:
                open_.push_back({});
                break;
            case Event::object_end:
            case Event::array_end:
                open_.pop_back();
                break;
            case Event::key: {
                auto key = parsed.get<std::string>();
                if (depth == 1) argument_ = key;
                bool repeated = !open_.back().insert(key).second;
                if (repeated && depth == 2) duplicated_.try_emplace(argument_, key);
                break;
            }
            case Event::value:
                break;
        }
        return true;
    }
    std::map<std::string, std::string, std::less<>> take() { return std::move(duplicated_); }

private:
    std::vector<std::set<std::string>> open_;
    std::string argument_;
    std::map<std::string, std::string, std::less<>> duplicated_;
};

}  // namespace

Payload::Payload() : Payload(std::make_shared<State>(State{nlohmann::json::object(), {}})) {}

Payload::Payload(std::shared_ptr<const State> state) : state_(std::move(state)) {}

Payload Payload::from_json(nlohmann::json value) {
    if (value.is_binary()) return from_bytes(std::move(value.get_binary()));
    return Payload(std::make_shared<State>(State{std::move(value), {}}));
}

core::Result<Payload> Payload::parse(std::string_view json_text) {
    DuplicateTracker tracker;
    try {
        auto value = nlohmann::json::parse(json_text, std::ref(tracker));
        return Payload(std::make_shared<State>(State{std::move(value), tracker.take()}));
    } catch (const nlohmann::json::exception& error) {
        return core::fail(error.what());
    }
}

Payload Payload::from_bytes(std::vector<std::uint8_t> bytes) {
    return Payload(std::make_shared<State>(State{std::move(bytes), {}}));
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

}  // namespace commands
