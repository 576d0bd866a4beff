#pragma once
// The update manifest "latest.json" of the update server, an object such as
//   {"version": "0.0.2", "notes": "Fixes", "pub_date": "2026-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/vestrel", "signature": "<base64>"}}}
// Only what the updater uses is read; other keys and platforms are left alone.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace updater::update_manifest {

// The platform whose package this build installs.
inline constexpr const char* kPlatform = "linux-x86_64";

struct UpdatePackage {
    std::string url;        // https (http only on loopback), checked when downloading
    std::string signature;  // base64 of the minisign signature file of the package
};

struct UpdateOffer {
    std::string version;              // as offered, without a leading "v"
    std::optional<std::string> date;  // "2026-05-01 12:00:00 +00:00": date, time of day, offset
    std::optional<std::string> body;  // the release notes
    std::optional<UpdatePackage> package;  // none when the manifest has no entry for kPlatform
};

// Fails with a text naming what is wrong: not JSON, a repeated key, no version
// text, notes that are not text, a release date that is not an RFC 3339 time, or
// an entry for kPlatform without its url and signature texts.
core::Result<UpdateOffer> parse_manifest(std::string_view text);

}  // namespace updater::update_manifest
