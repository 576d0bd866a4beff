#pragma once
// The application's updater: its endpoint and public key come from the built-in
// context. It fetches the update manifest, says whether it offers a version newer
// than the running one, and verifies a downloaded package before anything
// installs it.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "context/built_in_context.hpp"
#include "core/result.hpp"
#include "updater/update_manifest.hpp"

namespace updater {

using update_manifest::UpdateOffer;

// The whole fetch of the manifest, connecting included.
inline constexpr std::chrono::seconds kCheckTimeout{20};

class Updater {
public:
    Updater(context::UpdaterSettings settings, context::SemanticVersion running);

    // False when no update endpoint is configured (VESTREL_UPDATE_URL unset).
    bool configured() const;
    // The manifest's address; fails when it is not https (or http on loopback).
    core::Result<std::string> manifest_url() const;

    // The offer when the manifest's version is newer than the running one; none
    // when it is not. Fails on a transport error, a status other than 2xx or a
    // manifest that cannot be read.
    core::Result<std::optional<UpdateOffer>> check(std::stop_token stop = {}) const;

    // Verifies a downloaded package against the built-in public key.
    core::Result<void> verify(std::string_view package, std::string_view signature) const;

private:
    context::UpdaterSettings settings_;
    context::SemanticVersion running_;
};

}  // namespace updater
