#include "core/deployment.hpp"

#include <array>
#include <algorithm>
#include <cstdlib>

#include "core/log.hpp"
#include "core/url_origin.hpp"

namespace core::deployment {
namespace {

constexpr std::array kVariables{
    // The account service: its web configuration, the addresses its client
    // reaches, a local emulator instead of it, and its signing certificates.
    Variable{"VESTREL_AUTH_CONFIG", "authConfig", Form::Json},
    Variable{"VESTREL_AUTH_URL", "authUrls", Form::AddressList},
    Variable{"VESTREL_AUTH_EMULATOR_URL", "authEmulatorUrl", Form::LoopbackAddress},
    Variable{"VESTREL_AUTH_CERTS_URL", "", Form::NativeAddress},
    // The issuer its identity tokens name (followed by "/" and the project;
    // the relay checks the web app's tokens against it too), and the account
    // lookup an emulator's unsigned tokens are checked with.
    Variable{"VESTREL_AUTH_ISSUER", "authIssuer", Form::Text},
    Variable{"VESTREL_AUTH_LOOKUP_URL", "", Form::NativeAddress},
    // Sign-in with a Google account: the client, where the browser signs in,
    // where the page exchanges the code.
    Variable{"VESTREL_GOOGLE_CLIENT_ID", "googleClientId", Form::Text},
    Variable{"VESTREL_GOOGLE_AUTH_URL", "googleAuthUrl", Form::LinkAddress},
    Variable{"VESTREL_GOOGLE_TOKEN_URL", "googleTokenUrl", Form::Address},
    // The maker's service, web site, community and cloud browser viewers.
    Variable{"VESTREL_CLOUD_URL", "serviceUrl", Form::Address},
    Variable{"VESTREL_WEBSITE_URL", "websiteUrl", Form::LinkAddress},
    Variable{"VESTREL_COMMUNITY_URL", "communityUrl", Form::Address},
    Variable{"VESTREL_CLOUD_VIEWER_URL", "viewerUrls", Form::FrameHostList},
    // The relay's hosted database and its public (anonymous) key.
    Variable{"VESTREL_RELAY_URL", "relayUrl", Form::Address},
    Variable{"VESTREL_RELAY_ANON_KEY", "relayAnonKey", Form::Text},
};

bool names_loopback(std::string_view address) {
    const auto origin = url_origin::parse(address);
    return origin && url_origin::is_loopback(*origin);
}

}  // namespace

bool page_reaches(Form form) {
    return form == Form::Address || form == Form::AddressList || form == Form::LoopbackAddress;
}

std::span<const Variable> variables() { return kVariables; }

std::optional<std::string> value(std::string_view name) {
    const char* configured = std::getenv(std::string(name).c_str());
    std::string text = (configured != nullptr && *configured != '\0') ? configured : std::string(built_value(name));
    if (text.empty()) return std::nullopt;
    const auto* variable = std::ranges::find(kVariables, name, &Variable::name);
    if (variable != kVariables.end() && variable->form == Form::LoopbackAddress && !names_loopback(text)) {
        static auto log = logger_for("Vestrel::core::deployment");
        log->warn("{} is ignored: it must name a loopback address", name);
        return std::nullopt;
    }
    return text;
}

bool has_account_service() {
    return value("VESTREL_AUTH_CONFIG").has_value() || value("VESTREL_AUTH_EMULATOR_URL").has_value();
}

}  // namespace core::deployment
