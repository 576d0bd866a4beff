/*
 * Verifies an identity token made of three dot-separated parts: the header and payload are
 * base64url JSON objects, and the header's alg chooses the path. For RS256, check_signature checks
 * the SHA-256 RSA signature over the first two parts with a key picked by kid from a cache of
 * certificates, fetched from certs_url and replaced whole under mutex_ when stale or missing that
 * kid. For alg none, which is accepted only when a lookup URL is configured, the claims are
 * checked the same way and look_up then asks the lookup service about the token.
 * deployment_verifier builds the configuration from deployment values on each call and keeps one
 * verifier, replaced when that configuration changes.
 */
#include "auth/identity_token/verifier.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "core/base64url.hpp"
#include "core/deployment.hpp"
#include "core/json_parse.hpp"
#include "core/time.hpp"
#include "net/http_client.hpp"

namespace auth::identity_token {
namespace {

using Clock = std::chrono::system_clock;
// The timeout for both the certificate fetch and the account lookup.
constexpr auto kFetchLimit = std::chrono::seconds(10);
// An allowance for iat only: a token may claim an issue time up to 60 s after the local clock,
// while exp gets no allowance.
constexpr std::int64_t kClockSkewSeconds = 60;

// Lets unique_ptr release an EVP_PKEY through EVP_PKEY_free.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Reads the first PEM certificate from the text and returns its public key, or null when the
// memory BIO, the certificate or the key cannot be had. X509_get_pubkey hands back a reference of
// its own, so the key outlives the certificate freed on return.
Key key_of_certificate(const std::string& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return nullptr;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                             X509_free);
    if (!certificate) return nullptr;
    return Key(X509_get_pubkey(certificate.get()));
}

// The header's max-age in seconds; for example, "public, max-age=19204" gives 19204 s. At most
// nine digits are read, so stoll cannot overflow. No header, or no max-age in it, gives 0, which
// leaves the keys stale at once so they are fetched again on the next check.
std::chrono::seconds max_age(const net::http::Response& response) {
    static const std::regex kMaxAge(R"(max-age\s*=\s*(\d{1,9}))", std::regex::icase);
    std::smatch match;
    const std::string header = response.header("cache-control").value_or("");
    if (std::regex_search(header, match, kMaxAge)) return std::chrono::seconds(std::stoll(match[1].str()));
    return std::chrono::seconds(0);
}

// Decodes one part and parses it. A decoding failure, unparsable JSON and any JSON that is not an
// object each fail with a message naming the part.
core::Result<nlohmann::json> json_part(std::string_view part, std::string_view what) {
    const auto text = core::base64url::decode(part);
    if (!text) return core::fail(fmt::format("The token's {} is not base64url", what));
    auto parsed = core::json_parse::parse_or_discarded(*text);
    if (!parsed.is_object()) return core::fail(fmt::format("The token's {} is not a JSON object", what));
    return parsed;
}

// Empty when the claim is missing or is not a string, so such a claim compares like an empty
// value.
std::string text_claim(const nlohmann::json& payload, const char* name) {
    const auto it = payload.find(name);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Null when the claim is missing or is not a number; a number of any JSON kind is read as int64.
std::optional<std::int64_t> time_claim(const nlohmann::json& payload, const char* name) {
    const auto it = payload.find(name);
    if (it == payload.end() || !it->is_number()) return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace

// std::less<> lets find and contains take the kid as a string_view without building a string. The
// default fresh_until is the clock's epoch, so a new Keys counts as stale.
struct IdentityTokenVerifier::Keys {
    std::map<std::string, Key, std::less<>> by_kid;
    Clock::time_point fresh_until{};
};

// keys_ starts empty and stale, so the first signature check fetches the certificates.
IdentityTokenVerifier::IdentityTokenVerifier(VerifierConfig config)
    : config_(std::move(config)), keys_(std::make_unique<Keys>()) {}

IdentityTokenVerifier::~IdentityTokenVerifier() = default;

core::Result<void> IdentityTokenVerifier::check_signature(std::string_view kid, std::string_view signed_part,
                                                          std::string_view signature) {
    // Held across the fetch as well, so concurrent checks wait for a single fetch and never see a
    // half-built map.
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (now >= keys_->fresh_until || !keys_->by_kid.contains(kid)) {
        // Fetched again when stale, and when a key is unknown (the service rotates them).
        net::http::Request request{.method = "GET", .url = config_.certs_url, .timeout = kFetchLimit};
        const auto response = net::http::send(request);
        // Every failure to fetch or parse returns before keys_ is touched, so the previous keys
        // stay in place.
        if (!response) return core::fail(fmt::format("The signing certificates could not be fetched: {}", response.error()));
        if (!response->ok()) return core::fail(fmt::format("The signing certificates answered {}", response->status));
        const auto certificates = core::json_parse::parse_or_discarded(response->body);
        if (!certificates.is_object()) return core::fail("The signing certificates are not a JSON object");
        // Built aside and swapped in whole, so keys absent from the new answer are dropped.
        // Entries that are not strings, or are not readable certificates, are skipped without
        // failing.
        auto fresh = std::make_unique<Keys>();
        for (const auto& [id, pem] : certificates.items()) {
            if (!pem.is_string()) continue;
            if (Key key = key_of_certificate(pem.get<std::string>())) fresh->by_kid.emplace(id, std::move(key));
        }
        // Measured from the time taken before the fetch; a max-age of 0 makes every later call
        // fetch again.
        fresh->fresh_until = now + max_age(*response);
        keys_ = std::move(fresh);
    }
    const auto found = keys_->by_kid.find(kid);
    if (found == keys_->by_kid.end()) return core::fail("The token's key is not among the service's certificates");

    // EVP_DigestVerify hashes signed_part, which is the header and payload text with the dot
    // between them, with SHA-256 and checks the decoded signature against the key; only a result
    // of 1 counts as valid.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, found->second.get()) != 1)
        return core::fail("The token's signature could not be checked");
    const bool valid = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(signed_part.data()),
                                        signed_part.size()) == 1;
    if (!valid) return core::fail("The token's signature is not valid");
    return {};
}

// Reached only from verify, after an unsigned token has passed its claim checks, which also
// ensures that lookup_url is set. The API key is appended to the query string. Success needs an ok
// answer whose JSON object holds a non-empty users array.
core::Result<void> IdentityTokenVerifier::look_up(std::string_view token) {
    net::http::Request request{.method = "POST",
                               .url = *config_.lookup_url + "?key=" + config_.api_key,
                               .headers = {{"Content-Type", "application/json"}},
                               .body = nlohmann::json{{"idToken", token}}.dump(),
                               .timeout = kFetchLimit};
    const auto response = net::http::send(request);
    if (!response) return core::fail(fmt::format("The account lookup failed: {}", response.error()));
    const auto body = core::json_parse::parse_or_discarded(response->body);
    if (!response->ok() || !body.is_object() || !body.contains("users") || !body["users"].is_array() ||
        body["users"].empty())
        return core::fail("The account service does not know the token's account");
    return {};
}

// Example of the split: "h.p.s" gives first 1 and second 3, while "h.p" has no second dot and
// "h.p.s.x" has a third, so both are malformed. An empty header or payload passes the split and
// then fails in json_part.
core::Result<VerifiedIdentity> IdentityTokenVerifier::verify(std::string_view token,
                                                             std::optional<std::string_view> email) {
    const auto first = token.find('.');
    const auto second = first == std::string_view::npos ? first : token.find('.', first + 1);
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return core::fail("The identity token is malformed");
    const auto header = TRY(json_part(token.substr(0, first), "header"));
    const auto payload = TRY(json_part(token.substr(first + 1, second - first - 1), "payload"));

    const std::string algorithm = text_claim(header, "alg");
    // A none token skips the signature check here, but it must still pass every claim check below
    // and then the lookup.
    if (algorithm == "none") {
        if (!config_.lookup_url) return core::fail("An unsigned identity token is accepted only by an emulator");
    } else if (algorithm == "RS256") {
        const std::string kid = text_claim(header, "kid");
        if (kid.empty()) return core::fail("The token names no key");
        // The signature is everything after the second dot, and the signed part is everything
        // before it.
        const auto signature = core::base64url::decode(token.substr(second + 1));
        if (!signature) return core::fail("The token's signature is not base64url");
        TRY_VOID(check_signature(kid, token.substr(0, second), *signature));
    } else {
        return core::fail(fmt::format("The token's algorithm \"{}\" is not accepted", algorithm));
    }

    // Compared exactly with the configuration; a missing claim reads as empty and fails unless the
    // configured value is empty too.
    if (text_claim(payload, "aud") != config_.project_id) return core::fail("The token is meant for another project");
    if (text_claim(payload, "iss") != config_.issuer) return core::fail("The token comes from another issuer");
    const std::string subject = text_claim(payload, "sub");
    if (subject.empty()) return core::fail("The token names no subject");
    // Whole seconds since the epoch from core::time, to compare with the numeric claims.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(core::time::now().time_since_epoch()).count();
    const auto expires = time_claim(payload, "exp");
    // An exp equal to now already counts as expired.
    if (!expires || *expires <= now) return core::fail("The token has expired");
    const auto issued = time_claim(payload, "iat");
    if (!issued || *issued > now + kClockSkewSeconds) return core::fail("The token was issued in the future");
    const std::string claimed = text_claim(payload, "email");
    if (email && claimed != *email) return core::fail("The token belongs to another e-mail address");

    // Done last, so the lookup service is asked only about tokens that passed every local check.
    if (algorithm == "none") TRY_VOID(look_up(token));
    return VerifiedIdentity{subject, claimed};
}

// Reads the configuration on every call. The issuer is the configured base, a slash and the
// project; for example, "base" and "proj" give "base/proj". With an emulator URL set, the lookup
// URL is required and certs_url stays empty; otherwise the certificates URL is required.
core::Result<IdentityTokenVerifier*> deployment_verifier() {
    namespace deployment = core::deployment;
    static std::mutex mutex;
    static std::unique_ptr<IdentityTokenVerifier> verifier;
    // A missing value parses as "{}". Unparsable or non-object text leaves the project and the key
    // empty, and the empty project fails below.
    const auto config = core::json_parse::parse_or_discarded(deployment::value("VESTREL_AUTH_CONFIG").value_or("{}"));
    const std::string project = config.is_object() ? config.value("projectId", "") : "";
    const std::string api_key = config.is_object() ? config.value("apiKey", "") : "";
    const auto issuer = deployment::value("VESTREL_AUTH_ISSUER");
    if (project.empty() || !issuer)
        return core::fail("The account service's project (VESTREL_AUTH_CONFIG) or issuer (VESTREL_AUTH_ISSUER) is not configured");
    VerifierConfig settings{.project_id = project, .issuer = *issuer + "/" + project, .api_key = api_key};
    if (deployment::value("VESTREL_AUTH_EMULATOR_URL")) {
        settings.lookup_url = deployment::value("VESTREL_AUTH_LOOKUP_URL");
        if (!settings.lookup_url) return core::fail("The emulator's account lookup (VESTREL_AUTH_LOOKUP_URL) is not configured");
    } else {
        const auto certs = deployment::value("VESTREL_AUTH_CERTS_URL");
        if (!certs) return core::fail("The account service's certificates (VESTREL_AUTH_CERTS_URL) are not configured");
        settings.certs_url = *certs;
    }
    // The lock covers only the shared verifier, since building the settings above needs none. The
    // verifier, with its cached keys, is kept across calls while the settings compare equal, and
    // is replaced, destroying the old one, when they differ.
    std::lock_guard lock(mutex);
    if (!verifier || verifier->config() != settings)
        verifier = std::make_unique<IdentityTokenVerifier>(std::move(settings));
    // The pointer stays owned by the static verifier.
    return verifier.get();
}

}  // namespace auth::identity_token
