/*
 * Builds the process's constant context: identity, the main window, a generated icon, package
 * information from the built-in version, and updater settings from the environment.
 * built_in_context builds it once on first call. A version text that does not parse ends the
 * process with kFatalContextExitCode instead of returning.
 */
#include "context/built_in_context.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "core/version.hpp"

namespace context {
namespace {

constexpr unsigned kIconSize = 16;

// A 16 x 16 opaque mark: a light "V" on the product's blue.
platform::shell::Icon default_icon() {
    constexpr std::array<std::uint8_t, 4> background{0x1f, 0x4e, 0x9c, 0xff};
    constexpr std::array<std::uint8_t, 4> mark{0xf2, 0xf5, 0xfb, 0xff};
    platform::shell::Icon icon{.width = kIconSize, .height = kIconSize, .rgba = {}};
    icon.rgba.reserve(kIconSize * kIconSize * 4);
    for (unsigned y = 0; y < kIconSize; ++y) {
        for (unsigned x = 0; x < kIconSize; ++x) {
            // Two strokes meeting at the bottom middle, between rows 3 and 12.
            bool in_rows = y >= 3 && y <= 12;
            // Its value matters only when in_rows holds; rows 3 and 4 give inset 0, rows 11 and 12
            // give 4.
            unsigned inset = (y - 3) / 2;
            // Row 7 gives inset 2, so the strokes sit at columns 5 and 10; at row 12 they are at 7
            // and 8.
            bool on_stroke = in_rows && (x == 3 + inset || x == 12 - inset);
            const auto& px = on_stroke ? mark : background;
            icon.rgba.insert(icon.rgba.end(), px.begin(), px.end());
        }
    }
    return icon;
}

platform::shell::WindowConfig main_window() {
    return {
        .label = kMainWindowLabel,
        .url = "index.html",
        .title = "Vestrel",
        .width = 1200,
        .height = 720,
        .min_width = 800,
        .min_height = 600,
    };
}

// The project's own update-signing key (minisign form, key id 2A9EDF0D8B74FCCF).
// Only the public half is configuration; the secret half never enters the repository.
constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMkE5RURGMEQ4Qjc0RkNDRgpSV1RQL0hTTERkK2VLcUo3MjFaNDdZODk2b3lh"
    "VWlacnphYzZwTzdJQk1RaUtCSTBUb0I3OU5aRAo=";

UpdaterSettings updater_settings() {
    UpdaterSettings settings{.endpoints = {}, .pubkey = std::string(kUpdaterPublicKey), .windows_install_mode = "passive"};
    // An unset or empty variable leaves endpoints empty.
    if (const char* base = std::getenv("VESTREL_UPDATE_URL"); base != nullptr && *base != '\0') {
        std::string endpoint = base;
        while (endpoint.ends_with('/')) endpoint.pop_back();
        // Trailing slashes were trimmed so the path joins with a single one: "base//" gives
        // "base/latest_app/latest.json".
        settings.endpoints.push_back(endpoint + std::string(kUpdateManifestPath));
    }
    return settings;
}

Context build_context() {
    const std::string_view text = core::version_text();
    auto version = parse_semantic_version(text);
    if (!version) {
        // Only a broken build gets here; start-up treats it like a failed context thread.
        std::fputs(fmt::format("Invalid built-in version {}: {}\n", text, version.error()).c_str(), stderr);
        // Exits rather than returning, so every caller of built_in_context receives a context with
        // a parsed version.
        std::exit(kFatalContextExitCode);
    }
    return Context{
        .app = {.product_name = "Vestrel",
                .version = std::string(text),
                .identifier = kAppIdentifier,
                .windows = {main_window()},
                .default_window_icon = default_icon(),
                .capabilities = platform::shell::CapabilityList::main_window()},
        .package_info = {.name = "Vestrel", .version = *version, .authors = "Dorvan", .description = "Vestrel",
                         .package_name = "Vestrel"},
        .updater = updater_settings(),
    };
}

}  // namespace

// Fills the three fields in turn through pointers, requiring a dot before the second and third
// numbers and nothing after the third.
core::Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    unsigned* parts[] = {&version.major, &version.minor, &version.patch};
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at == end || *at != '.') return core::fail(fmt::format("not a semantic version: {}", text));
            ++at;
        }
        // Leading zeros are not allowed in a semantic version ("01").
        const bool leading_zero = at + 1 < end && *at == '0' && at[1] >= '0' && at[1] <= '9';
        // from_chars takes no sign for an unsigned target, so "-1" or "+1" fails here, and a
        // number too large for unsigned fails as out of range.
        auto [next, error] = std::from_chars(at, end, *parts[i]);
        // "1.02.3" fails through leading_zero while a lone "0" passes, since the check needs a
        // digit after the zero.
        if (error != std::errc() || leading_zero) return core::fail(fmt::format("not a semantic version: {}", text));
        at = next;
    }
    // "1.2.3-rc" stops here with text left over.
    if (at != end) return core::fail(fmt::format("not a semantic version: {}", text));
    return version;
}

// A function-local static: built on the first call, after which every call returns the same
// object.
const Context& built_in_context() {
    static const Context context = build_context();
    return context;
}

}  // namespace context
