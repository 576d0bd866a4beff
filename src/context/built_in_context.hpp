#pragma once
// The application's built-in context: what the shell hosts (identity, the one
// window `main`, the default window icon (also the tray icon), the capability
// list of the window), the package information and the updater's settings.
// Constant for the life of the process; the shell is built from it. The embedded
// front end is context/embedded_assets.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/shell/app_description.hpp"

namespace context {

inline constexpr const char* kMainWindowLabel = "main";
// The application's identifier, which names its data folder.
inline constexpr const char* kAppIdentifier = "com.vestrel.dev";
// Exit code when the context cannot be built.
inline constexpr int kFatalContextExitCode = 101;

struct SemanticVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    auto operator<=>(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH" with decimal numbers and nothing else.
core::Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

inline constexpr std::string_view kUpdateManifestPath = "/latest_app/latest.json";

struct UpdaterSettings {
    // The update manifest's address: VESTREL_UPDATE_URL + kUpdateManifestPath;
    // empty when that deployment value is not set.
    std::vector<std::string> endpoints;
    // Base64 of a minisign public-key file (comment line and key line); every
    // downloaded package must carry a signature made with its secret half.
    std::string pubkey;
    std::string windows_install_mode;
};

struct Context {
    platform::shell::AppDescription app;
    PackageInfo package_info;
    UpdaterSettings updater;
};

// Built on first use.
const Context& built_in_context();

}  // namespace context
