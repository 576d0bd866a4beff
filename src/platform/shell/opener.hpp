#pragma once
// Hands a link to the desktop's default handler (browser, mail program). Only
// web, mail and telephone links are handed on: a page must not make the
// desktop open local files or run programs through other schemes.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace platform::shell {

bool is_openable_link(std::string_view uri);

// Refuses other links with "Not allowed to open {uri}".
core::Result<void> open_with_default_handler(const std::string& uri);

// The same for a page the application itself sends the user to (a sign-in):
// https links only.
core::Result<void> open_https_link(const std::string& url);

}  // namespace platform::shell
