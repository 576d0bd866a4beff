#pragma once
// Deployment values: the addresses and identifiers of the services a build is
// deployed against (the account service, the maker's service and web site, the
// relay database). A build sets them through CMake cache variables of the same
// names; a non-empty VESTREL_* environment variable overrides the build's value
// at run time. Nothing here is a secret: the page receives them all.
//
//   if (auto base = core::deployment::value("VESTREL_CLOUD_URL")) ...

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace core::deployment {

enum class Form {
    Text,         // an identifier or key, handed over as is
    Json,         // a JSON object (the account service's web configuration)
    Address,      // one http(s) address the page reaches
    AddressList,  // addresses separated by spaces
    LoopbackAddress,  // an http(s) address on a loopback host; any other is ignored
    LinkAddress,  // an address the page only opens in the system browser
    FrameHostList,  // https hosts the page may show in a frame, separated by spaces: an
                    // origin or a pattern of its subdomains ("https://*.example.net")
    NativeAddress,  // an address only the native side reaches; the page never sees it
};

// Whether the page's policy admits the origins of a value of this form.
bool page_reaches(Form form);

struct Variable {
    std::string_view name;      // "VESTREL_CLOUD_URL"
    std::string_view page_key;  // "serviceUrl"; empty for a NativeAddress
    Form form;
};

// Every deployment value, in the order the page receives them.
std::span<const Variable> variables();

// The build's value for `name` ("" when the build sets none or `name` is no
// deployment variable).
std::string_view built_value(std::string_view name);

// The effective value: the environment's when set and not empty, else the
// build's; none when neither gives one, or when a LoopbackAddress names
// another host (logged).
std::optional<std::string> value(std::string_view name);

// True when the build or the environment names an account service (its web
// configuration, or an emulator). Without one the program is a local install.
bool has_account_service();

}  // namespace core::deployment
