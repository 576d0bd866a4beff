#pragma once
// Fetches what the update server offers (the manifest, a package) whole, within
// a time limit and a size limit, from https addresses (plain http only on
// loopback). A status other than 2xx is an error.

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace updater::bounded_fetch {

struct Limits {
    std::chrono::milliseconds timeout;
    std::size_t max_bytes;
};

// The body of a GET of `url` asking for `accept`. The error names the address
// refused, the transport failure, the status or the size limit passed.
core::Result<std::string> fetch(std::string_view url, std::string_view accept, Limits limits,
                                std::stop_token stop = {});

}  // namespace updater::bounded_fetch
