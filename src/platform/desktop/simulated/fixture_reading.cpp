/*
 * Turns fixture text into JSON and words its failures by where they happen. A syntax fault is
 * placed by line and column through a second pass that builds no value. A fault in the fixture's
 * shape is named by the path of list steps a FixturePlace holds. The loader enters a step with
 * enter, keeps the returned Step alive while it reads that element, and reports through fail or
 * the checked member reads, which give a fallback when a member is absent.
 */
#include "platform/desktop/simulated/fixture_reading.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/json_parse.hpp"

namespace platform::desktop::fixture_reading {
namespace {

// Follows the text without building a value, only to learn the byte at which
// it stops being JSON.
struct FailureOffset : nlohmann::json_sax<json> {
    // The parser's position at its failure; it stays 0 when the text parses.
    std::size_t offset = 0;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false stops the parse, so offset holds the position of the first error only.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        offset = position;
        return false;
    }
};

// "line 3, column 14" of the byte at which parsing stopped (both from 1).
std::string place_of_syntax_error(std::string_view text) {
    FailureOffset failure;
    json::sax_parse(text, &failure);
    const auto before = text.substr(0, std::min(failure.offset > 0 ? failure.offset - 1 : 0, text.size()));
    const auto line = 1 + std::ranges::count(before, '\n');
    const auto line_start = before.rfind('\n');
    // The column counts bytes since the last newline, from 1, so a multi-byte character widens it
    // by its byte count.
    const auto column = before.size() - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return fmt::format("line {}, column {}", line, column);
}

// A single static empty array, so an absent list member can be handed out by pointer just like a
// present one.
const json& empty_list() {
    static const json empty = json::array();
    return empty;
}

}  // namespace

core::Result<json> parse_fixture(std::string_view text) {
    constexpr std::string_view kNotJson = "not JSON";
    auto parsed = core::json_parse::parse(text, kNotJson);
    if (parsed) return parsed;
    // parse is given kNotJson as its syntax-error text, so only an error equal to it gets a line
    // and column; any other error is passed on with the plain prefix.
    if (parsed.error() != kNotJson) return core::fail("invalid fixture: " + parsed.error());
    return core::fail(fmt::format("invalid fixture at {}: {}", place_of_syntax_error(text), kNotJson));
}

// The step is pushed here and popped in the destructor, so steps nest in the order their Steps are
// made and destroyed; the deleted copy keeps each push to one pop.
FixturePlace::Step::Step(FixturePlace& place, std::string step) : place_(place) {
    place_.steps_.push_back(std::move(step));
}

FixturePlace::Step::~Step() { place_.steps_.pop_back(); }

// For example, enter("windows", 1) adds "windows[1]" until the returned Step ends.
FixturePlace::Step FixturePlace::enter(std::string_view list, std::size_t index) {
    return Step(*this, fmt::format("{}[{}]", list, index));
}

// With no steps the message names no place; otherwise the steps are joined by dots, as in
// "applications[0].windows[1]".
std::unexpected<std::string> FixturePlace::fail(std::string_view reason) const {
    if (steps_.empty()) return core::fail(fmt::format("invalid fixture: {}", reason));
    return core::fail(fmt::format("invalid fixture at {}: {}", fmt::join(steps_, "."), reason));
}

// Absent gives the fallback; present but not text fails at the current place. No other type is
// converted to text.
core::Result<std::string> text_member(const FixturePlace& place, const json& object, const char* key,
                                      std::string fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_string()) return place.fail(fmt::format("\"{}\" must be a text", key));
    return it->get<std::string>();
}

// As text_member, but only a JSON boolean is taken; 0, 1 or "true" fail.
core::Result<bool> flag_member(const FixturePlace& place, const json& object, const char* key, bool fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) return place.fail(fmt::format("\"{}\" must be true or false", key));
    return it->get<bool>();
}

// The pointer aims into object, or at the shared empty list when the key is absent, so callers can
// loop over it without a check.
core::Result<const json*> list_member(const FixturePlace& place, const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return &empty_list();
    if (!it->is_array()) return place.fail(fmt::format("\"{}\" must be a list", key));
    return &*it;
}

}  // namespace platform::desktop::fixture_reading
