#include "commands/account_commands.hpp"

#include <fmt/format.h>

#include <chrono>

#include "auth/identity_token/verifier.hpp"
#include "core/deployment.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "repository/settings_repository.hpp"
#include "repository/user_auth_repository.hpp"
#include "settings/credentials.hpp"
#include "settings/service_token.hpp"

namespace commands::account_commands {
namespace {

using entity::user_auth::UserAuth;

constexpr const char* kUserIdKey = "user_id";
constexpr std::chrono::seconds kSignInLifetime{2'592'000};

// "user_" and the address with every "@" and "." made "_".
std::string service_user_id(const std::string& email) {
    std::string id = "user_" + email;
    for (char& c : id)
        if (c == '@' || c == '.') c = '_';
    return id;
}

// The page keeps its own copy of the token; it is shown the mask.
nlohmann::ordered_json account_object(const UserAuth& auth) {
    return {{"userId", auth.user_id},
            {"email", auth.email ? nlohmann::ordered_json(*auth.email) : nlohmann::ordered_json(nullptr)},
            {"authToken", settings::credentials::secret_mask},
            {"expiresAt", auth.token_expires_at}};
}

core::Result<void> write_user_id(const AppContext& app, const std::string& user_id) {
    return app.db_mut([&](SQLite::Database& db) {
        return repository::settings_repository::insert_or_update_setting(db, {kUserIdKey, user_id});
    });
}

std::string signed_in_user_id(const AppContext& app) {
    return app.db([](SQLite::Database& db) { return repository::settings_repository::get_setting(db, kUserIdKey); })
        .value_or(entity::setting::Setting{})
        .setting_value;
}

// With an account service configured, a sign-in is stored only when the
// service's identity token for the same e-mail holds.
core::Result<void> check_identity(const Invocation& call, const std::string& email) {
    if (!core::deployment::has_account_service()) return {};
    const auto id_token = call.optional_arg<std::string>("idToken");
    if (!id_token || id_token->empty()) return core::fail("Sign-in refused: the identity token is missing");
    auto* verifier = TRY(auth::identity_token::deployment_verifier());
    if (auto verified = verifier->verify(*id_token, email); !verified)
        return core::fail(fmt::format("Sign-in refused: {}", verified.error()));
    return {};
}

}  // namespace

core::Result<nlohmann::ordered_json> authenticate_user(const Invocation& call) {
    const auto email = call.arg<std::string>("email");
    const auto token = call.arg<std::string>("password");
    TRY_VOID(check_identity(call, email));
    const auto user_id = service_user_id(email);
    core::logger_for("Vestrel")->info("Storing JWT token for user {}: {} bytes", email, token.size());
    const auto expires_at = core::time::to_rfc3339_utc(core::time::now() + kSignInLifetime);

    const auto auth = settings::service_token::save_sign_in(call.app(), user_id, email, token, expires_at);
    if (!auth) return core::fail(fmt::format("Failed to save auth: {}", auth.error()));
    if (auto saved = write_user_id(call.app(), user_id); !saved)
        return core::fail(fmt::format("Failed to save user_id: {}", saved.error()));
    return account_object(*auth);
}

core::Result<nlohmann::ordered_json> get_current_user(const Invocation& call) {
    const auto user_id = signed_in_user_id(call.app());
    if (user_id.empty()) return nlohmann::ordered_json(nullptr);
    const auto auth = call.app().db([&](SQLite::Database& db) {
        return repository::user_auth_repository::get_user_auth_by_user_id(db, user_id);
    });
    if (!auth) return core::fail(fmt::format("Failed to get auth: {}", auth.error()));
    if (!*auth) return nlohmann::ordered_json(nullptr);
    return account_object(**auth);
}

core::Result<nlohmann::ordered_json> verify_identity_token(const Invocation& call) {
    const auto token = call.arg<std::string>("idToken");
    const auto uid = call.arg<std::string>("uid");
    auto* verifier = TRY(auth::identity_token::deployment_verifier());
    const auto identity = TRY(verifier->verify(token, std::nullopt));
    if (identity.subject != uid) return core::fail("The token belongs to another user");
    return nlohmann::ordered_json(nullptr);
}

core::Result<nlohmann::ordered_json> logout_user(const Invocation& call) {
    const auto user_id = signed_in_user_id(call.app());
    if (user_id.empty()) return nlohmann::ordered_json(nullptr);
    if (auto cleared = settings::service_token::clear_sign_in(call.app(), user_id); !cleared)
        return core::fail(fmt::format("Failed to clear auth: {}", cleared.error()));
    if (auto cleared = write_user_id(call.app(), ""); !cleared)
        return core::fail(fmt::format("Failed to clear user_id: {}", cleared.error()));
    return nlohmann::ordered_json(nullptr);
}

}  // namespace commands::account_commands
