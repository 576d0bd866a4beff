#pragma once
// The window's pages come from the "vestrel" URI scheme, answered from the
// embedded asset table with the page server's resolution and, for pages, their
// content-security policy. The scheme counts as secure and CORS-enabled so that
// the bundle loads as a module script.

#include <string_view>

#include <webkit2/webkit2.h>

#include "platform/shell/asset_table.hpp"

namespace platform::shell {

inline constexpr std::string_view kPageOrigin = "vestrel://localhost/";

// `table` must outlive `web_context`.
void register_page_scheme(WebKitWebContext* web_context, const AssetTable& table);

// Whether `uri` is a page of the application's own front end.
bool is_own_page(const char* uri);

}  // namespace platform::shell
