/*
 * Keeps the credentials as four settings rows, read and written through settings::access. load
 * reads each row, parses the expiry and rejects incomplete sets. store writes all four rows in a
 * fixed order, and clear writes the empty text to each. now_ms gives the wall-clock time that
 * stored expiries are compared with.
 */
#include "auth/openai_codex_oauth/credentials.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <utility>

#include "configuration/settings_keys.hpp"
#include "core/clock.hpp"
#include "settings/access.hpp"

namespace auth::openai_codex_oauth {
namespace {

namespace keys = configuration::settings_keys;
using Row = std::pair<std::string_view, std::string>;

// "+12", "-5", "7"; anything else is 0.
std::int64_t parse_expiry(std::string_view text) {
    // from_chars does not accept a leading '+', so it is removed first; "+12" then parses as 12.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text, an empty text or an out-of-range number all yield 0. For example "12ms" and
    // "" both give 0, so such an expiry reads as long past.
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

core::Result<void> write_rows(const configuration::state::ServiceAccess& app,
                              const std::array<Row, 4>& rows) {
    // Rows are written one at a time with no rollback. A failure on the third row leaves the first
    // two already updated.
    for (const auto& [key, value] : rows) {
        auto written = settings::access::write_setting(app, std::string(key), value);
        if (!written) return core::fail(fmt::format("Failed to persist {}: {}", key, written.error()));
    }
    return {};
}

}  // namespace

std::int64_t now_ms() {
    const auto since_epoch = core::clock().now().time_since_epoch();
    // Clamped at 0, so a clock set before 1970 never gives a negative time.
    return std::max<std::int64_t>(0,
                                  std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::optional<CodexCredentials> load(const configuration::state::ServiceAccess& app) {
    auto read = [&](std::string_view key) {
        return settings::access::read_setting_value(app, std::string(key));
    };
    CodexCredentials credentials{read(keys::openai_codex_access), read(keys::openai_codex_refresh),
                                 parse_expiry(read(keys::openai_codex_expires_ms)),
                                 read(keys::openai_codex_account_id)};
    // The expiry is not checked here. An expiry of 0 still loads and is simply refreshed at the
    // next use.
    if (credentials.access.empty() || credentials.refresh.empty() || credentials.account_id.empty())
        return std::nullopt;
    return credentials;
}

core::Result<void> store(const configuration::state::ServiceAccess& app,
                         const CodexCredentials& credentials) {
    return write_rows(app, {Row{keys::openai_codex_access, credentials.access},
                            Row{keys::openai_codex_refresh, credentials.refresh},
                            Row{keys::openai_codex_expires_ms, std::to_string(credentials.expires_ms)},
                            Row{keys::openai_codex_account_id, credentials.account_id}});
}

core::Result<void> clear(const configuration::state::ServiceAccess& app) {
    // The expiry row is emptied too, which would read as 0. The empty tokens already make load
    // return none.
    return write_rows(app, {Row{keys::openai_codex_access, ""}, Row{keys::openai_codex_refresh, ""},
                            Row{keys::openai_codex_expires_ms, ""}, Row{keys::openai_codex_account_id, ""}});
}

}  // namespace auth::openai_codex_oauth
