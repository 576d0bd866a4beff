/*
 * Reads the account id out of an access token without checking its signature. The middle
 * dot-separated segment is Base64url-decoded and parsed as JSON, and the id is read from the
 * member named by kAuthClaim. account_id_from_token gives a reason for each way the token can
 * fail. decode_account_id drops the reason for callers that only need to know whether an id is
 * present.
 */
#include "auth/openai_codex_oauth/account_id.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "core/base64url.hpp"
#include "core/json_parse.hpp"

namespace auth::openai_codex_oauth {

core::Result<std::string> account_id_from_token(std::string_view access_token) {
    using nlohmann::json;
    const auto first_dot = access_token.find('.');
    if (first_dot == std::string_view::npos) return core::fail("ChatGPT access token is not a valid JWT");
    // Keeps the text after the first dot; the next line cuts it at the second dot. For "h.p.s" the
    // payload is "p", and for "h.p" it is also "p", since find returns npos and substr keeps the
    // rest.
    std::string_view payload = access_token.substr(first_dot + 1);
    payload = payload.substr(0, payload.find('.'));

    auto bytes = core::base64url::decode(payload);
    if (!bytes)
        return core::fail(fmt::format("Could not decode ChatGPT access token payload: {}", bytes.error()));
    // The parser's own message would quote the payload; this one does not.
    auto parsed = core::json_parse::parse(*bytes, "expected a JSON object");
    if (!parsed) return core::fail(fmt::format("ChatGPT access token payload was not JSON: {}", parsed.error()));
    const json claims = std::move(*parsed);
    // JSON that parses but is not an object, such as an array or a number, gets the same wording
    // as text that is not JSON at all.
    if (!claims.is_object())
        return core::fail("ChatGPT access token payload was not JSON: expected a JSON object");

    auto claim = claims.find(kAuthClaim);
    if (claim == claims.end() || claim->is_null())
        return core::fail(fmt::format("ChatGPT access token missing `{}` claim (re-sign in)", kAuthClaim));
    if (!claim->is_object())
        return core::fail(
            fmt::format("ChatGPT access token had unexpected `{}` shape: invalid type: {}, expected "
                        "struct JwtAuthClaim",
                        kAuthClaim, claim->type_name()));
    auto id = claim->find("chatgpt_account_id");
    // A present id of the wrong type is a shape error, reported apart from a missing one. Null
    // counts as missing, and so does the empty string in the next check.
    if (id != claim->end() && !id->is_null() && !id->is_string())
        return core::fail(
            fmt::format("ChatGPT access token had unexpected `{}` shape: invalid type for "
                        "`chatgpt_account_id`: {}, expected a string",
                        kAuthClaim, id->type_name()));
    // The error text asks for a new sign-in, since a refresh would bring a token with the same
    // claims.
    if (id == claim->end() || id->is_null() || id->get_ref<const std::string&>().empty())
        return core::fail("ChatGPT access token missing chatgpt_account_id; please sign in again");
    return id->get<std::string>();
}

std::optional<std::string> decode_account_id(std::string_view access_token) {
    auto id = account_id_from_token(access_token);
    if (!id) return std::nullopt;
    return std::move(*id);
}

}  // namespace auth::openai_codex_oauth
