#pragma once
// Base addresses of outside services are deployment values: each comes from an
// environment variable VESTREL_<SERVICE>_URL, falling back to the service's public
// address, or to a "not configured" error for services without one (the maker's
// own). Plain http:// is accepted only for loopback hosts.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace net {

// The base URL without a trailing "/", or an error naming the variable when its
// value is not an https URL or a loopback http URL.
core::Result<std::string> service_base_url(const char* env_name, std::string_view public_default);

// The same for a service without a public address: unset is an error.
core::Result<std::string> service_base_url(const char* env_name);

}  // namespace net
