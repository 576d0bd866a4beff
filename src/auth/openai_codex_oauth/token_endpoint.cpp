/*
 * Sends both token endpoint requests, the code exchange and the refresh, through one helper.
 * post_form builds the form request, checks the transport and the HTTP status, and parses the
 * reply into a TokenResponse. A Wording record per request supplies the message texts, so both
 * paths fail the same way but in their own words. Each path then checks the required members and
 * computes the absolute expiry from now_ms and expires_in. Each also reads the account id from the
 * new access token.
 */
#include "auth/openai_codex_oauth/token_endpoint.hpp"

#include <fmt/format.h>

#include "auth/openai_codex_oauth/account_id.hpp"
#include "auth/openai_codex_oauth/token_response.hpp"
#include "core/url_encoding.hpp"
#include "net/http_client.hpp"

namespace auth::openai_codex_oauth {
namespace {

// The texts that tell the two requests apart.
struct Wording {
    const char* request_failed;  // "Token exchange request failed"
    const char* status_failed;   // "OpenAI token exchange failed"
    const char* not_json;        // "Token response was not valid JSON"
    const char* subject;         // "Token response"
    // For kExchange this is "body: ", giving for example "(body: invalid_grant)". kRefresh leaves
    // it empty, giving "(invalid_grant)".
    const char* details_label;   // what precedes the server's error details after `not_json`
};

constexpr Wording kExchange{"Token exchange request failed", "OpenAI token exchange failed",
                            "Token response was not valid JSON", "Token response", "body: "};
constexpr Wording kRefresh{"Token refresh request failed", "OpenAI token refresh failed",
                           "Refresh response was not valid JSON", "Refresh response", ""};

// Posts the form and reads a 2xx reply as a token response.
core::Result<TokenResponse> post_form(const core::url_encoding::Pairs& form, const Wording& wording,
                                      const TokenEndpointOptions& options) {
    auto base_url = auth_base_url();
    if (!base_url) return core::fail(fmt::format("Failed to build HTTP client: {}", base_url.error()));
    net::http::Request request;
    request.url = *base_url + "/oauth/token";
    request.timeout = options.timeout;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // The form is percent-encoded into the body, so the code, the verifier and the refresh token
    // stay out of the URL.
    request.body = core::url_encoding::join_pairs(form);

    auto response = net::http::send(request);
    if (!response) return core::fail(fmt::format("{}: {}", wording.request_failed, response.error()));
    // For a reply that is not OK, the message holds the status and whatever error fields the body
    // gives, for example "OpenAI token refresh failed (400): invalid_grant".
    if (!response->ok())
        return core::fail(fmt::format("{} ({}): {}", wording.status_failed, response->status,
                                      error_details(response->body)));
    auto parsed = parse_token_response(response->body);
    if (!parsed)
        return core::fail(fmt::format("{}: {} ({}{})", wording.not_json, parsed.error(),
                                      wording.details_label, error_details(response->body)));
    return parsed;
}

core::Result<std::string> required(const std::optional<std::string>& value, const Wording& wording,
                                   const char* member) {
    // Only absence fails here; an empty string passes as a value.
    if (!value) return core::fail(fmt::format("{} missing {}", wording.subject, member));
    return *value;
}

core::Result<std::int64_t> expiry(const TokenResponse& token, const Wording& wording) {
    if (!token.expires_in) return core::fail(fmt::format("{} missing expires_in", wording.subject));
    // expires_in is in seconds: 3600 with now at 1,000 ms gives 3,601,000 ms. Overflow is reported
    // by expiry_ms.
    return expiry_ms(now_ms(), *token.expires_in);
}

}  // namespace

core::Result<CodexCredentials> exchange_code(std::string_view code, std::string_view verifier,
                                             const TokenEndpointOptions& options) {
    const auto token = TRY(post_form({{"grant_type", "authorization_code"},
                                      {"client_id", std::string(kClientId)},
                                      {"code", std::string(code)},
                                      {"code_verifier", std::string(verifier)},
                                      {"redirect_uri", std::string(kRedirectUri)}},
                                     kExchange, options));
    // An error member in an OK reply still fails the exchange. The description follows after a
    // dash when given.
    if (token.error)
        return core::fail(fmt::format("OpenAI token exchange returned error: {}{}", *token.error,
                                      token.error_description ? " \u2014 " + *token.error_description : ""));
    CodexCredentials credentials;
    credentials.access = TRY(required(token.access_token, kExchange, "access_token"));
    credentials.refresh = TRY(required(token.refresh_token, kExchange, "refresh_token"));
    const std::int64_t expires_ms = TRY(expiry(token, kExchange));
    // The account id comes from the access token's claim, not from the reply. A token without it
    // fails the exchange, so the sign-in stores nothing.
    auto account_id = decode_account_id(credentials.access);
    if (!account_id)
        return core::fail("Could not extract chatgpt_account_id from access token (malformed JWT?)");
    credentials.expires_ms = expires_ms;
    credentials.account_id = std::move(*account_id);
    return credentials;
}

core::Result<CodexCredentials> refresh_with(std::string_view refresh_token,
                                            const TokenEndpointOptions& options) {
    // A refresh sends only the grant, the token and the client id, with no verifier or redirect
    // URI.
    const auto token = TRY(post_form({{"grant_type", "refresh_token"},
                                      {"refresh_token", std::string(refresh_token)},
                                      {"client_id", std::string(kClientId)}},
                                     kRefresh, options));
    CodexCredentials credentials;
    credentials.access = TRY(required(token.access_token, kRefresh, "access_token"));
    credentials.refresh = TRY(required(token.refresh_token, kRefresh, "refresh_token"));
    // The id is read again from each new access token, not carried over from the stored
    // credentials.
    auto account_id = decode_account_id(credentials.access);
    if (!account_id) return core::fail("Refreshed token had no chatgpt_account_id claim");
    credentials.account_id = std::move(*account_id);
    credentials.expires_ms = TRY(expiry(token, kRefresh));
    return credentials;
}

}  // namespace auth::openai_codex_oauth
