#pragma once
// Turns a page request into an embedded file: the path percent-decoded without
// its trailing "/" (empty means "/index.html"), then that path + ".html", then
// + "/index.html", then "/index.html" itself, so reloading any client-side route
// starts the application afresh.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/url_origin.hpp"
#include "platform/shell/asset_table.hpp"

namespace platform::shell {

struct PageResponse {
    std::string path;  // the table entry that answered
    std::string content_type;
    std::string body;
    std::optional<std::string> content_security_policy;  // set for pages (HTML)
};

// `request_path` is the path part of the request, without query or fragment.
std::optional<PageResponse> resolve_page_request(const AssetTable& table, std::string_view request_path);

std::string_view content_type_for(std::string_view path);

// The origins of the outside services the page itself reaches: the deployment
// values it fetches from, connects to or frames (see core/deployment.hpp), each
// origin once. A value that is not an https address (or http on loopback) is
// left out.
std::vector<core::url_origin::Origin> page_service_origins();

// The hosts the page may show in a frame and nowhere else (the cloud browser
// viewers), each once: an origin, or "https://*." + a host for its subdomains.
// Plain http only on loopback; a bare "*" or any other text is left out.
std::vector<std::string> page_frame_hosts();

// Whether the address `uri` lies on one of `frame_hosts` (as page_frame_hosts
// gives them): that origin, or for "https://*.host" an https address on a
// subdomain of host with the same port.
bool frame_host_admits(const std::vector<std::string>& frame_hosts, std::string_view uri);

// The page may run only its own scripts (same origin, or an inline script whose
// hash the table lists). It may connect to, show images from and frame its own
// origin and the origins of `services` (connections also over their WebSocket
// scheme), frame `frame_hosts` too, and nothing else.
std::string content_security_policy(const AssetTable& table, std::string_view page,
                                    const std::vector<core::url_origin::Origin>& services,
                                    const std::vector<std::string>& frame_hosts);

}  // namespace platform::shell
