#include "auth/openai_codex_oauth/active_credentials.hpp"

#include <fmt/format.h>

#include <mutex>

#include "auth/openai_codex_oauth/module_log.hpp"
#include "core/log.hpp"

namespace auth::openai_codex_oauth {
namespace {

// Held for the length of one refresh (bounded by the token endpoint's time
// limit); no other lock is taken while it is held, except the connection
// lock for the reads and writes of the rows.
std::mutex& REFRESH_IN_FLIGHT() {
    static std::mutex mutex;
    return mutex;
}

bool usable_now(const CodexCredentials& credentials) {
    return credentials.expires_ms - now_ms() >= kRefreshMarginMs;
}

}  // namespace

core::Result<CodexCredentials> get_active_credentials(const configuration::state::ServiceAccess& app,
                                                      const TokenEndpointOptions& options) {
    auto stored = load(app);
    if (!stored) return core::fail(std::string(kNotSignedInText));
    if (usable_now(*stored)) return *stored;

    std::lock_guard refreshing(REFRESH_IN_FLIGHT());
    // Another caller may have refreshed while this one waited.
    stored = load(app);
    if (!stored) return core::fail(std::string(kNotSignedInText));
    if (usable_now(*stored)) return *stored;

    logger()->info("OpenAI Codex token near expiry; refreshing");
    auto fresh = refresh_with(stored->refresh, options);
    if (!fresh) {
        logger()->error("OpenAI Codex refresh failed: {}", fresh.error());
        return core::fail(fmt::format("ChatGPT session expired and refresh failed: {}. Please sign in again.",
                                      fresh.error()));
    }
    TRY_VOID(store(app, *fresh));
    return *fresh;
}

}  // namespace auth::openai_codex_oauth
