/*
 * Derives the front end's sign-in status from the stored credentials and serializes it through the
 * fields listed by fields_of. Signing out clears the rows, then reports the status afresh.
 */
#include "auth/openai_codex_oauth/status.hpp"

#include "auth/openai_codex_oauth/credentials.hpp"
#include "entity/json_fields.hpp"

namespace auth::openai_codex_oauth {

void to_json(nlohmann::ordered_json& out, const CodexAuthStatus& value) {
    entity::json_fields::write_record(out, value);
}

CodexAuthStatus openai_codex_status(const configuration::state::ServiceAccess& app) {
    auto credentials = load(app);
    // Incomplete credentials give the default: logged out, with a null account id and expiry.
    if (!credentials) return {};
    return {true, credentials->account_id, credentials->expires_ms};
}

core::Result<CodexAuthStatus> openai_codex_logout(const configuration::state::ServiceAccess& app) {
    TRY_VOID(clear(app));
    return openai_codex_status(app);
}

}  // namespace auth::openai_codex_oauth
