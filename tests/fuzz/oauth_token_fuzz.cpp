// Arbitrary bytes as a token endpoint's body and as an access token: a token
// response or an error text, error details that are never empty, and an account
// id that is either there (and not empty) or explained.
#include "auth/openai_codex_oauth/account_id.hpp"
#include "auth/openai_codex_oauth/token_response.hpp"
#include "fuzz_check.hpp"

namespace oauth = auth::openai_codex_oauth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto token = oauth::parse_token_response(text);
    FUZZ_CHECK(token || !token.error().empty());
    FUZZ_CHECK(!oauth::error_details(text).empty());
    if (token && token->expires_in) {
        const auto expiry = oauth::expiry_ms(1'750'000'000'000, *token->expires_in);
        FUZZ_CHECK(expiry || !expiry.error().empty());
    }

    const auto account = oauth::account_id_from_token(text);
    FUZZ_CHECK(account ? !account->empty() : !account.error().empty());
    FUZZ_CHECK(oauth::decode_account_id(text).has_value() == account.has_value());
    return 0;
}
