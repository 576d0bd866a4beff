#pragma once
// The update manifest "latest.json" of the update server, an object such as
//   {"version": "0.0.2", "notes": "Fixes", "pub_date": "2026-05-01T12:00:00Z",
//    "platforms": {...}}
// Only what the update check uses is read; other keys are left alone.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace updater::update_manifest {

struct UpdateOffer {
    std::string version;              // as offered, without a leading "v"
    std::optional<std::string> date;  // "2026-05-01 12:00:00 +00:00": date, time of day, offset
    std::optional<std::string> body;  // the release notes
};

// Fails with a text naming what is wrong: not JSON, a repeated key, no version
// text, notes that are not text, or a release date that is not an RFC 3339 time.
core::Result<UpdateOffer> parse_manifest(std::string_view text);

}  // namespace updater::update_manifest
