#pragma once
// The application's built-in context: its identity, the one window `main`, the
// default window icon (also the tray icon), the package information, the
// updater's settings, the capability list of the window and the embedded front
// end. Constant for the life of the process; the shell is built from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.hpp"
#include "context/capabilities.hpp"
#include "core/result.hpp"
#include "platform/shell/shell.hpp"

namespace context {

inline constexpr const char* kMainWindowLabel = "main";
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
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<platform::shell::WindowConfig> windows;
    platform::shell::Icon default_window_icon;
    PackageInfo package_info;
    UpdaterSettings updater;
    CapabilityList capabilities;
    const AssetTable* assets = nullptr;
};

// Built on first use.
const Context& built_in_context();

}  // namespace context
