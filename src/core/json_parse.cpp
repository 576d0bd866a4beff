#include "core/json_parse.hpp"

#include <charconv>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

namespace core::json_parse {
namespace {

using nlohmann::json;

// Builds the value from the parser's events and stops at the first object or
// array that would open past max_depth. (The library's callback parser could
// refuse it too, but it walks the parent container after every closed object,
// which makes a container of many objects quadratic.) The watcher sees the
// events as well: NoWatcher, or the RepeatTracker below.
template <class Json, class Watcher>
class DepthLimitedBuilder {
public:
    using number_integer_t = typename Json::number_integer_t;
    using number_unsigned_t = typename Json::number_unsigned_t;
    using number_float_t = typename Json::number_float_t;
    using string_t = typename Json::string_t;
    using binary_t = typename Json::binary_t;

    DepthLimitedBuilder(Json& root, Watcher& watcher, const NumberText* number_text)
        : root_(root), watcher_(watcher), number_text_(number_text) {}

    bool null() { return put(nullptr); }
    bool boolean(bool value) { return put(value); }
    bool number_integer(number_integer_t value) { return put(value); }
    bool number_unsigned(number_unsigned_t value) { return put(value); }
    bool number_float(number_float_t value, const string_t& written) {
        if (number_text_)
            if (auto shown = (*number_text_)(written)) return put(std::move(*shown));
        return put(value);
    }
    // The parser clears its buffer before the next token, so the text can move.
    bool string(string_t& value) { return put(std::move(value)); }
    bool binary(binary_t& value) { return put(std::move(value)); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& key) {
        watcher_.key(key);
        member_ = &(*open_.back())[key];
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        error_ = error.what();
        return false;
    }

    bool too_deep() const { return too_deep_; }
    const std::string& error() const { return error_; }

private:
    template <class Value>
    Json* place(Value&& value) {
        if (open_.empty()) {
            root_ = Json(std::forward<Value>(value));
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.emplace_back(std::forward<Value>(value));
            return &parent.back();
        }
        *member_ = Json(std::forward<Value>(value));
        return member_;
    }

    template <class Value>
    bool put(Value&& value) {
        watcher_.value();
        place(std::forward<Value>(value));
        return true;
    }

    bool open(typename Json::value_t kind) {
        if (open_.size() >= max_depth) {
            too_deep_ = true;
            return false;
        }
        watcher_.opened(kind == Json::value_t::array);
        open_.push_back(place(kind));
        return true;
    }

    bool close() {
        watcher_.closed();
        open_.pop_back();
        return true;
    }

    Json& root_;
    Watcher& watcher_;
    const NumberText* number_text_;  // none: every number kept as parsed
    std::vector<Json*> open_;  // the objects and arrays not closed yet, innermost last
    Json* member_ = nullptr;   // where the value after the last key goes
    bool too_deep_ = false;
    std::string error_;
};

struct NoWatcher {
    void opened(bool) {}
    void closed() {}
    void key(const std::string&) {}
    void value() {}
};

template <class Json, class Watcher>
core::Result<Json> parse_limited(std::string_view text, Watcher& watcher, std::string_view malformed_text,
                                 const NumberText* number_text = nullptr) {
    Json value;
    DepthLimitedBuilder<Json, Watcher> builder(value, watcher, number_text);
    if (Json::sax_parse(text, &builder)) return value;
    if (builder.too_deep()) return core::fail(too_deep_text());
    return core::fail(malformed_text.empty() ? builder.error() : std::string(malformed_text));
}

template <class Json>
core::Result<Json> parse_limited(std::string_view text, std::string_view malformed_text) {
    NoWatcher watcher;
    return parse_limited<Json>(text, watcher, malformed_text);
}

// Follows the parser's events, keeping one frame per open object or array.
// A path is built only when a repeat is found.
class RepeatTracker {
public:
    void opened(bool is_array) {
        Frame frame;
        frame.is_array = is_array;
        frame.name = next_element();
        frames_.push_back(std::move(frame));
    }

    void closed() { frames_.pop_back(); }

    void key(const std::string& key) {
        auto& frame = frames_.back();
        if (!frame.keys.insert(key).second && !frame.repeat_noted) {
            frame.repeat_noted = true;
            std::vector<std::string> path;
            for (std::size_t i = 1; i < frames_.size(); ++i) path.push_back(frames_[i].name);
            repeats_.push_back({std::move(path), key});
        }
        frame.last_key = key;
    }

    void value() { next_element(); }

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
    return parse_limited<json>(text, malformed_text);
}

core::Result<json> parse(std::string_view text, const NumberText& number_text) {
    NoWatcher watcher;
    return parse_limited<json>(text, watcher, {}, &number_text);
}

template <class Json>
Json parse_or_discarded(std::string_view text) {
    auto parsed = parse_limited<Json>(text, {});
    return parsed ? std::move(*parsed) : Json(Json::value_t::discarded);
}

template json parse_or_discarded<json>(std::string_view);
template nlohmann::ordered_json parse_or_discarded<nlohmann::ordered_json>(std::string_view);

core::Result<CheckedJson> parse_checked(std::string_view text) {
    RepeatTracker tracker;
    auto value = TRY(parse_limited<json>(text, tracker, {}));
    return CheckedJson{std::move(value), tracker.take()};
}

core::Result<json> parse_refusing_duplicates(std::string_view text) {
    auto parsed = TRY(parse_checked(text));
    if (!parsed.repeated_keys.empty()) return core::fail(duplicate_key_text(parsed.repeated_keys.front().key));
    return std::move(parsed.value);
}

std::string duplicate_key_text(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

namespace {

// The code unit of the \u escape at `at` (its backslash), or none when no
// four hexadecimal digits follow.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    const auto* first = text.data() + at + 2;
    const auto [end, error] = std::from_chars(first, first + 4, unit, 16);
    if (error != std::errc() || end != first + 4) return std::nullopt;
    return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> with_lone_surrogates_replaced(std::string_view text) {
    constexpr std::string_view kReplacement = "\\ufffd";
    std::optional<std::string> replaced;
    // Backslashes stand only inside strings and each begins one escape, so
    // going from escape to escape never reads an escaped backslash as a start.
    for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
        const auto unit = escaped_unit(text, at);
        if (!unit) {
            at += 2;
            continue;
        }
        if (is_high_surrogate(*unit)) {
            const auto next = escaped_unit(text, at + 6);
            if (next && is_low_surrogate(*next)) {
                at += 12;
                continue;
            }
        } else if (!is_low_surrogate(*unit)) {
            at += 6;
            continue;
        }
        if (!replaced) replaced.emplace(text);
        replaced->replace(at, kReplacement.size(), kReplacement);
        at += 6;
    }
    return replaced;
}

}  // namespace core::json_parse
