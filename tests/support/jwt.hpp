#pragma once
// Access tokens in the form the ChatGPT subscription issues (a JSON Web Token),
// built for tests. The signature part is a placeholder: nothing checks it.

#include <nlohmann/json.hpp>
#include <string>

#include "core/base64url.hpp"

namespace test_support {

// A token whose payload is `claims`.
inline std::string jwt_with(const nlohmann::json& claims) {
    return core::base64url::encode(R"({"alg":"RS256","typ":"JWT"})") + "." +
           core::base64url::encode(claims.dump()) + ".c2lnbmF0dXJl";
}

// A token carrying `account_id` in the subscription's authentication claim.
inline std::string subscription_token(const std::string& account_id) {
    return jwt_with(
        {{"https://api.openai.com/auth", {{"chatgpt_account_id", account_id}}}, {"exp", 1999999999}});
}

}  // namespace test_support
