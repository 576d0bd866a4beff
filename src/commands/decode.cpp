/*
 * Checks a call's payload against its command's key table and builds the argument map a body
 * reads. decode_args walks the keys in table order and hands each one to decode_key, which refuses
 * a bytes payload, skips an absent optional key, refuses a repeated key (and, for Settings, a
 * repeated field inside it), checks the value's kind and stores it. The first key that fails stops
 * the walk, and its detail is wrapped with the key and command names.
 */
#include "commands/decode.hpp"

#include <fmt/format.h>

#include "commands/value_check.hpp"
#include "core/json_parse.hpp"

namespace commands {

namespace {

// Decodes one key; on success the value is stored in `args` when it was given.
core::Result<void> decode_key(std::string_view command, const KeySpec& key, const Payload& payload,
                              DecodedArgs& args) {
    if (payload.is_bytes())
        return core::fail(
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                        command, key.name));
    const nlohmann::json* value = payload.member(key.name);
    // An optional key given as null counts as absent, so optional_arg later finds no entry; a
    // required key given as null passes this test and is left to check_value.
    if (value == nullptr || (key.optional && value->is_null())) {
        if (key.optional) return {};
        return core::fail(fmt::format("command {} missing required key {}", command, key.name));
    }
    if (payload.repeats_argument(key.name)) return core::fail(core::json_parse::duplicate_key_text(key.name));
    if (key.kind == Kind::Settings) {
        if (auto field = payload.duplicated_field(key.name))
            return core::fail(core::json_parse::duplicate_key_text(*field));
    }
    TRY_VOID(check_value(key.kind, *value));
    args.emplace(std::string(key.name), *value);
    return {};
}

}  // namespace

core::Result<DecodedArgs> decode_args(const CommandDefinition& spec, const Payload& payload) {
    DecodedArgs args;
    for (const auto& key : spec.keys) {
        auto decoded = decode_key(spec.name, key, payload, args);
        if (!decoded)
            return core::fail(
                fmt::format("invalid args `{}` for command `{}`: {}", key.name, spec.name, decoded.error()));
    }
    return args;
}

}  // namespace commands
