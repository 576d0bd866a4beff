/*
 * Parses the token endpoint's JSON reply into a TokenResponse whose members are all optional. It
 * also formats the server's error fields for messages and turns a lifetime in seconds into an
 * absolute expiry in milliseconds, with overflow checks. Parsing is strict about types but lenient
 * about absence. A missing or null member is simply empty, while a member of the wrong type fails
 * the whole parse.
 */
#include "auth/openai_codex_oauth/token_response.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "core/json_parse.hpp"

namespace auth::openai_codex_oauth {
namespace {

using nlohmann::json;

core::Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return core::fail(fmt::format("invalid type for `{}`: expected a string", key));
    return std::optional<std::string>(it->get<std::string>());
}

core::Result<std::optional<std::int64_t>> optional_integer(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::int64_t>();
    // Signed integers are taken as they are, and unsigned ones only when they fit in int64. So
    // 2^63 and above fails, as do floats such as 3600.5 and strings such as "3600".
    if (it->is_number_integer() && !it->is_number_unsigned())
        return std::optional<std::int64_t>(it->get<std::int64_t>());
    if (it->is_number_unsigned() && std::in_range<std::int64_t>(it->get<std::uint64_t>()))
        return std::optional<std::int64_t>(static_cast<std::int64_t>(it->get<std::uint64_t>()));
    return core::fail(fmt::format("invalid value for `{}`: expected i64", key));
}

}  // namespace

core::Result<TokenResponse> parse_token_response(std::string_view body) {
    const json root = TRY(core::json_parse::parse(body, "expected a JSON object"));
    if (!root.is_object()) return core::fail("expected a JSON object");
    TokenResponse response;
    response.access_token = TRY(optional_text(root, "access_token"));
    response.refresh_token = TRY(optional_text(root, "refresh_token"));
    response.expires_in = TRY(optional_integer(root, "expires_in"));
    response.error = TRY(optional_text(root, "error"));
    response.error_description = TRY(optional_text(root, "error_description"));
    return response;
}

std::string error_details(std::string_view body) {
    // A body that is not JSON becomes null and falls through to the fallback text instead of
    // failing.
    const json root = core::json_parse::parse(body).value_or(json());
    std::optional<std::string> error;
    std::optional<std::string> description;
    if (root.is_object()) {
        // An empty field says nothing; it must not make the details empty.
        const auto given = [&](const char* key) {
            // Here a wrong-typed field counts as absent, unlike in parse_token_response.
            auto text = optional_text(root, key).value_or(std::nullopt);
            return text && !text->empty() ? text : std::nullopt;
        };
        error = given("error");
        description = given("error_description");
    }
    // With both fields given the result is "error — description", for example "invalid_grant —
    // code expired".
    if (error && description) return fmt::format("{} \u2014 {}", *error, *description);
    if (error) return *error;
    if (description) return *description;
    return "no error given";
}

core::Result<std::int64_t> expiry_ms(std::int64_t now_ms, std::int64_t expires_in) {
    std::int64_t lifetime_ms = 0;
    std::int64_t expiry = 0;
    // Both steps are checked: an expires_in of 10^16 overflows the multiply, and a huge now_ms
    // plus a normal lifetime overflows the add. A negative expires_in passes and gives an expiry
    // in the past.
    if (__builtin_mul_overflow(expires_in, std::int64_t{1000}, &lifetime_ms) ||
        __builtin_add_overflow(now_ms, lifetime_ms, &expiry))
        return core::fail(fmt::format("Token lifetime expires_in={} is out of range", expires_in));
    return expiry;
}

}  // namespace auth::openai_codex_oauth
