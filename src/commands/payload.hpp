#pragma once
// The argument payload of one command call: a JSON value (normally an object of
// named arguments) or a raw byte payload, which holds no arguments at all.

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_parse.hpp"
#include "core/result.hpp"

namespace commands {

class Payload {
public:
    // An empty object.
    Payload();
    // A JSON binary value is a byte payload.
    static Payload from_json(nlohmann::json value);
    // Parses JSON text. Unlike a parsed value, the text still shows an argument
    // given twice, and a field given twice inside an argument object.
    static core::Result<Payload> parse(std::string_view json_text);
    // A value parsed from text elsewhere, with the repeats that text showed.
    static Payload from_checked(core::json_parse::CheckedJson parsed);
    static Payload from_bytes(std::vector<std::uint8_t> bytes);

    bool is_bytes() const;
    // The named argument, or nullptr when it is absent or the payload is not an object.
    const nlohmann::json* member(std::string_view key) const;
    // The first field that occurs twice directly inside the argument `key`'s object.
    std::optional<std::string> duplicated_field(std::string_view key) const;
    // True when the argument `key` itself is given twice (the parsed value kept the later one).
    bool repeats_argument(std::string_view key) const;

private:
    struct State;
    explicit Payload(std::shared_ptr<const State> state);
    std::shared_ptr<const State> state_;
};

}  // namespace commands
