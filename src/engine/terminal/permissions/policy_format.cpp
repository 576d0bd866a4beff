/*
 * Converts the terminal permission policy to and from its JSON file text, and tops up its
 * allowlist with newer built-in defaults. Writing builds an ordered_json, so keys come out in the
 * order they are inserted. Reading uses a parser that also reports repeated keys, then pulls each
 * field through the required, typed and optional_typed helpers, which throw runtime_error naming
 * the field. from_file_text catches those throws and returns them as a failed Result, so malformed
 * text gives an error value instead of an exception. Keys the reader never asks for are not
 * checked and are ignored.
 */
#include "engine/terminal/permissions/policy_format.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/json_parse.hpp"
#include "core/utf8.hpp"

namespace engine::terminal::permissions {
namespace {

using nlohmann::ordered_json;

// An empty optional is written as JSON null rather than being left out, so every key appears in
// the file.
ordered_json nullable(const auto& optional) {
    return optional ? ordered_json(*optional) : ordered_json(nullptr);
}

// Throws with the key's name when the key is absent. A key that is present with a null value
// passes here, and typed then rejects it.
const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    if (!object.contains(key)) throw std::runtime_error(std::string("missing field `") + key + "`");
    return object.at(key);
}

template <class T>
T typed(const nlohmann::json& value, const char* key) {
    // The type is checked before get<T>() so that a mismatch fails with this module's message
    // instead of the library's conversion error. For uint32_t, a negative number fails
    // is_number_unsigned and 4294967296 fails the bound, so both are refused rather than wrapped.
    // A T not listed here never fits, so typed throws for it.
    const bool fits = [&] {
        if constexpr (std::is_same_v<T, std::string>)
            return value.is_string();
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return value.is_number_unsigned() && value.get<std::uint64_t>() <= UINT32_MAX;
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return value.is_number_integer();
        else
            return false;
    }();
    if (!fits) throw std::runtime_error(std::string("invalid type for `") + key + "`");
    return value.get<T>();
}

template <class T>
std::optional<T> optional_typed(const nlohmann::json& object, const char* key) {
    // Absent and null both read as no value. Any other value must have the right type, or the call
    // throws.
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    return typed<T>(object.at(key), key);
}

std::vector<std::string> text_list(const nlohmann::json& value, const char* key) {
    if (!value.is_array()) throw std::runtime_error(std::string("invalid type for `") + key + "`");
    std::vector<std::string> texts;
    // A wrong item is reported under the list's key: a number inside blocklist gives invalid type
    // for `blocklist`.
    for (const auto& item : value) texts.push_back(typed<std::string>(item, key));
    return texts;
}

// pattern, added_at and use_count must be present; last_used and description may be missing or
// null.
AllowlistEntry entry_from_json(const nlohmann::json& value) {
    if (!value.is_object()) throw std::runtime_error("invalid type for `allowlist`");
    return AllowlistEntry{.pattern = typed<std::string>(required(value, "pattern"), "pattern"),
                          .added_at = typed<std::int64_t>(required(value, "added_at"), "added_at"),
                          .last_used = optional_typed<std::int64_t>(value, "last_used"),
                          .use_count = typed<std::uint32_t>(required(value, "use_count"), "use_count"),
                          .description = optional_typed<std::string>(value, "description")};
}

}  // namespace

std::size_t merge_new_default_entries(TerminalPermissions& policy) {
    std::unordered_set<std::string> present;
    // Patterns are compared in lower case, so a default that differs only in case from an entry
    // already listed is skipped.
    for (const auto& entry : policy.allowlist) present.insert(core::utf8::to_lower(entry.pattern));
    std::size_t added = 0;
    // Only the entries default_allowlist_since returns for the recorded defaults_version are
    // considered, and new ones go after the entries already in the list.
    for (auto& entry : TerminalPermissions::default_allowlist_since(policy.defaults_version)) {
        if (present.contains(core::utf8::to_lower(entry.pattern))) continue;
        policy.allowlist.push_back(std::move(entry));
        ++added;
    }
    // max keeps a higher defaults_version, such as one written by a newer build, from being
    // lowered.
    policy.defaults_version = std::max(policy.defaults_version, kDefaultsVersion);
    return added;
}

std::string to_file_text(const TerminalPermissions& policy) {
    // Each entry is built as an ordered_json object, so its keys are also written in this fixed
    // order.
    ordered_json allowlist = ordered_json::array();
    for (const auto& entry : policy.allowlist)
        allowlist.push_back(ordered_json{{"pattern", entry.pattern},
                                         {"added_at", entry.added_at},
                                         {"last_used", nullable(entry.last_used)},
                                         {"use_count", entry.use_count},
                                         {"description", nullable(entry.description)}});
    ordered_json file{{"version", policy.version},
                      {"security_mode", file_text(policy.security_mode)},
                      {"ask_mode", file_text(policy.ask_mode)},
                      {"allowlist", std::move(allowlist)},
                      {"blocklist", policy.blocklist},
                      {"default_cwd", nullable(policy.default_cwd)},
                      {"approved_commands", policy.approved_commands},
                      {"defaults_version", policy.defaults_version}};
    return file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

core::Result<TerminalPermissions> from_file_text(std::string_view text) {
    try {
        // A syntax failure from parse_checked is passed on with its own message.
        auto parsed = core::json_parse::parse_checked(text);
        if (!parsed) return core::fail(std::move(parsed.error()));
        // A key given twice is refused: which of the two the user meant is unknown.
        if (!parsed->repeated_keys.empty())
            return core::fail("duplicate key \"" + parsed->repeated_keys.front().key + "\"");
        const auto& value = parsed->value;
        // A top-level array, string or number is refused before any field is looked up.
        if (!value.is_object()) return core::fail("expected an object");
        TerminalPermissions policy;
        policy.version = typed<std::uint32_t>(required(value, "version"), "version");
        auto mode = security_mode_from_file_text(
            typed<std::string>(required(value, "security_mode"), "security_mode"));
        // An unknown mode string fails the whole read instead of falling back to some default
        // mode.
        if (!mode) return core::fail("unknown variant of `security_mode`");
        policy.security_mode = *mode;
        auto ask = ask_mode_from_file_text(typed<std::string>(required(value, "ask_mode"), "ask_mode"));
        if (!ask) return core::fail("unknown variant of `ask_mode`");
        policy.ask_mode = *ask;
        const auto& entries = required(value, "allowlist");
        if (!entries.is_array()) return core::fail("invalid type for `allowlist`");
        // Each entry must be an object; the first bad one ends the read through the error it
        // throws.
        for (const auto& entry : entries) policy.allowlist.push_back(entry_from_json(entry));
        policy.blocklist = text_list(required(value, "blocklist"), "blocklist");
        policy.default_cwd = optional_typed<std::string>(value, "default_cwd");
        // approved_commands may be absent, which leaves the default-constructed list. If the key
        // is present it must be an array of strings, so null is refused.
        if (value.contains("approved_commands"))
            policy.approved_commands = text_list(value.at("approved_commands"), "approved_commands");
        // A file from before the key existed was written with every default of version 1 in view: one
        // missing from it was removed by its user.
        policy.defaults_version = value.contains("defaults_version")
                                      ? typed<std::uint32_t>(value.at("defaults_version"), "defaults_version")
                                      : 1;
        return policy;
    } catch (const std::exception& error) {
        // Errors from the field helpers, and any other std::exception thrown while reading, become
        // the failure's message.
        return core::fail(error.what());
    }
}

}  // namespace engine::terminal::permissions
