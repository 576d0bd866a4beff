#pragma once
// The application's updater: its endpoint and public key come from the built-in
// context, the file it replaces is fixed when it is built. It fetches the update
// manifest, says whether it offers a version newer than the running one, and
// downloads, verifies and installs the offered package.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "context/built_in_context.hpp"
#include "core/result.hpp"
#include "updater/bounded_fetch.hpp"
#include "updater/update_manifest.hpp"

namespace updater {

using update_manifest::UpdateOffer;

// The whole fetch of the manifest, connecting included.
inline constexpr std::chrono::seconds kCheckTimeout{20};

struct Options {
    bounded_fetch::Limits manifest{.timeout = kCheckTimeout, .max_bytes = 1 << 20};
    bounded_fetch::Limits package{.timeout = std::chrono::minutes(10), .max_bytes = std::size_t{512} << 20};
};

class Updater {
public:
    // `target` is the file an installed package replaces.
    Updater(context::UpdaterSettings settings, context::SemanticVersion running, std::filesystem::path target,
            Options options = {});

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

    // Downloads the offer's package, verifies it and puts it in place of the
    // target. Nothing is written unless the signature holds. One install at a
    // time: another call meanwhile fails at once. The running process keeps its
    // version.
    core::Result<void> download_and_install(const UpdateOffer& offer, std::stop_token stop = {}) const;

private:
    core::Result<void> install(const UpdateOffer& offer, std::stop_token stop) const;

    context::UpdaterSettings settings_;
    context::SemanticVersion running_;
    std::filesystem::path target_;
    Options options_;
    mutable std::mutex installing_;
};

}  // namespace updater
