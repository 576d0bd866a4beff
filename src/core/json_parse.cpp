#include "core/json_parse.hpp"

#include <functional>
#include <set>
#include <utility>

#include <fmt/format.h>

namespace core::json_parse {
namespace {

using nlohmann::json;

// Thrown out of the parser's callback: the parser has no other way to stop.
struct TooDeep {};

// The parser calls back with the depth of the container that an object or
// array start opens (0 for the top value).
void refuse_past_max_depth(int depth, json::parse_event_t event) {
    bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= max_depth) throw TooDeep{};
}

template <class Json = json, typename Callback>
core::Result<Json> parse_following(std::string_view text, Callback&& callback,
                                   std::string_view malformed_text) {
    try {
        return Json::parse(text, std::forward<Callback>(callback));
    } catch (const TooDeep&) {
        return core::fail(too_deep_text());
    } catch (const json::exception& error) {
        return core::fail(malformed_text.empty() ? std::string(error.what()) : std::string(malformed_text));
    }
}

// Follows the parser's events, keeping one frame per open object or array.
// A path is built only when a repeat is found.
class RepeatTracker {
public:
    bool operator()(int depth, json::parse_event_t event, json& parsed) {
        using Event = json::parse_event_t;
        refuse_past_max_depth(depth, event);
        switch (event) {
            case Event::object_start: open(false); break;
            case Event::array_start: open(true); break;
            case Event::object_end:
            case Event::array_end: frames_.pop_back(); break;
            case Event::key: note_key(parsed.get<std::string>()); break;
            case Event::value: next_element(); break;
        }
        return true;
    }

    std::vector<RepeatedKey> take() { return std::move(repeats_); }

private:
    struct Frame {
        bool is_array = false;
        std::string name;  // the key or index under which the parent holds it
        std::size_t next_index = 0;
        std::string last_key;
        std::set<std::string> keys;
        bool repeat_noted = false;
    };

    // The name the next value takes in the innermost open container.
    std::string next_element() {
        if (frames_.empty()) return {};
        auto& parent = frames_.back();
        return parent.is_array ? std::to_string(parent.next_index++) : parent.last_key;
    }

    void open(bool is_array) {
        Frame frame;
        frame.is_array = is_array;
        frame.name = next_element();
        frames_.push_back(std::move(frame));
    }

    void note_key(std::string key) {
        auto& frame = frames_.back();
        if (!frame.keys.insert(key).second && !frame.repeat_noted) {
            frame.repeat_noted = true;
            std::vector<std::string> path;
            for (std::size_t i = 1; i < frames_.size(); ++i) path.push_back(frames_[i].name);
            repeats_.push_back({std::move(path), key});
        }
        frame.last_key = std::move(key);
    }

    std::vector<Frame> frames_;
    std::vector<RepeatedKey> repeats_;
};

}  // namespace

CheckedJson CheckedJson::member(std::string_view key) const {
    CheckedJson inner;
    if (!value.is_object()) return inner;
    auto it = value.find(key);
    if (it == value.end()) return inner;
    inner.value = *it;
    for (const auto& repeat : repeated_keys) {
        if (repeat.object_path.empty() || repeat.object_path.front() != key) continue;
        inner.repeated_keys.push_back({{repeat.object_path.begin() + 1, repeat.object_path.end()}, repeat.key});
    }
    return inner;
}

std::string too_deep_text() { return fmt::format("JSON nested deeper than {} levels", max_depth); }

core::Result<json> parse(std::string_view text, std::string_view malformed_text) {
    auto limit = [](int depth, json::parse_event_t event, json&) {
        refuse_past_max_depth(depth, event);
        return true;
    };
    return parse_following(text, limit, malformed_text);
}

template <class Json>
Json parse_or_discarded(std::string_view text) {
    auto limit = [](int depth, json::parse_event_t event, Json&) {
        refuse_past_max_depth(depth, event);
        return true;
    };
    auto parsed = parse_following<Json>(text, limit, {});
    return parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
}

template json parse_or_discarded<json>(std::string_view);
template nlohmann::ordered_json parse_or_discarded<nlohmann::ordered_json>(std::string_view);

core::Result<CheckedJson> parse_checked(std::string_view text) {
    RepeatTracker tracker;
    auto value = TRY(parse_following(text, std::ref(tracker), {}));
    return CheckedJson{std::move(value), tracker.take()};
}

core::Result<json> parse_refusing_duplicates(std::string_view text) {
    auto parsed = TRY(parse_checked(text));
    if (!parsed.repeated_keys.empty()) return core::fail(duplicate_key_text(parsed.repeated_keys.front().key));
    return std::move(parsed.value);
}

std::string duplicate_key_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

}  // namespace core::json_parse
