/*
 * Carries out a bot's configuration commands on the settings store and its BotControl. Each
 * command reads or writes the token and allowed-users settings under the keys named in
 * BotSettingKeys. Where the running state must change, the command goes through the control's
 * lifecycle. Each write comes before any lifecycle call, so a failed write returns the store's
 * error and leaves the bot as it was.
 */
#include "engine/chat_bot/bot_configuration.hpp"

#include "core/log.hpp"
#include "core/text_cut.hpp"
#include "settings/access.hpp"

namespace engine::chat_bot {

namespace {

// The bytes of the token's tail that mask_token shows.
constexpr std::size_t kShownTokenBytes = 4;

std::string read(const configuration::state::ServiceAccess& app, std::string_view key) {
    return settings::access::read_setting_value(app, std::string(key));
}

core::Result<void> write(const configuration::state::ServiceAccess& app, std::string_view key,
                         const std::string& value) {
    return settings::access::write_setting(app, std::string(key), value);
}

}  // namespace

core::Result<void> set_bot_token(const configuration::state::ServiceAccess& app, BotControl& control,
                                 const BotSettingKeys& keys, const std::string& token) {
    // On a failed write the error is returned here, before the bot is stopped.
    TRY_VOID(write(app, keys.token, token));
    control.log()->info("{} Token updated — restarting bot", keys.log_prefix);
    // Held in a local so that stop and restart reach the same lifecycle, even if install_lifecycle
    // replaces it in between.
    auto lifecycle = control.lifecycle();
    lifecycle->stop();
    control.log()->info("{} Stop requested", keys.log_prefix);
    lifecycle->restart();
    return {};
}

core::Result<void> set_allowed_users(const configuration::state::ServiceAccess& app, const BotSettingKeys& keys,
                                     const std::string& user_ids) {
    return write(app, keys.allowed_users, user_ids);
}

core::Result<void> disconnect_bot(const configuration::state::ServiceAccess& app, BotControl& control,
                                  const BotSettingKeys& keys) {
    // An empty value is what read_bot_token treats as no token.
    TRY_VOID(write(app, keys.token, ""));
    control.lifecycle()->stop();
    control.log()->info("{} Stop requested", keys.log_prefix);
    control.log()->info("{} Disconnected — token cleared", keys.log_prefix);
    return {};
}

nlohmann::ordered_json get_bot_config(const configuration::state::ServiceAccess& app, BotControl& control,
                                      const BotSettingKeys& keys) {
    const auto token = read(app, keys.token);
    nlohmann::ordered_json config;
    config["allowed_users"] = read(app, keys.allowed_users);
    // Asking for the lifecycle creates the default switch if none was installed yet.
    config["bot_running"] = control.lifecycle()->running();
    // Both fields come from the single read above, so they always agree.
    config["token_configured"] = !token.empty();
    config["token_masked"] = mask_token(token);
    return config;
}

std::string mask_token(std::string_view token) {
    if (token.empty()) return "";
    // Example: "abcdef123456" becomes "...3456".
    return "..." + core::text_cut::tail_bytes(token, kShownTokenBytes);
}

}  // namespace engine::chat_bot
