#include "core/json_parse.hpp"

#include <functional>
#include <set>

#include <fmt/format.h>

namespace core::json_parse {
namespace {

using nlohmann::json;

// Follows the parser's events, keeping one frame per open object or array.
// A path is built only when a repeat is found, so deep nesting stays linear.
class RepeatTracker {
public:
    bool operator()(int, json::parse_event_t event, json& parsed) {
        using Event = json::parse_event_t;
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

core::Result<CheckedJson> parse_checked(std::string_view text) {
    RepeatTracker tracker;
    try {
        auto value = json::parse(text, std::ref(tracker));
        return CheckedJson{std::move(value), tracker.take()};
    } catch (const json::exception& error) {
        return core::fail(error.what());
    }
}

core::Result<json> parse_refusing_duplicates(std::string_view text) {
    auto parsed = TRY(parse_checked(text));
    if (!parsed.repeated_keys.empty()) return core::fail(duplicate_key_text(parsed.repeated_keys.front().key));
    return std::move(parsed.value);
}

std::string duplicate_key_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

}  // namespace core::json_parse
