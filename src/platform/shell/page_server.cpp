/*
 * Answers page requests from the embedded asset table and builds the content-security policy that
 * goes with each HTML page. resolve_page_request tries a fixed series of paths, and
 * content_type_for names the type by extension. For HTML, the policy is assembled from the table's
 * script hashes for that page, the deployment's service origins and its frame hosts. Both lists
 * are read from the deployment values on every HTML response, and each keeps only the first
 * occurrence of a repeated entry. frame_host_admits tests an address against the same frame-host
 * list.
 */
#include "platform/shell/page_server.hpp"

#include <algorithm>
#include <array>
#include <ranges>
#include <utility>

#include "core/deployment.hpp"
#include "core/log.hpp"
#include "core/url_encoding.hpp"

namespace platform::shell {
namespace {

constexpr std::string_view kIndex = "/index.html";

// "https://*.example.net" (any subdomain) or an origin; a wildcard only as the
// whole first label, and only over https.
std::optional<std::string> frame_host(std::string_view text) {
    constexpr std::string_view kSubdomains = "https://*.";
    const bool wildcard = text.starts_with(kSubdomains);
    const std::string address = wildcard ? "https://" + std::string(text.substr(kSubdomains.size())) : std::string(text);
    const auto origin = core::url_origin::parse(address);
    if (!origin || !core::url_origin::is_acceptable_service(*origin)) return std::nullopt;
    if (!wildcard) return origin->text();
    // A pattern over a single label ("*.com") or an address would admit far too much.
    if (origin->host.find('.') == std::string::npos || origin->host.front() == '[' ||
        std::ranges::all_of(origin->host, [](char c) { return c == '.' || (c >= '0' && c <= '9'); }))
        return std::nullopt;
    // The stored pattern reuses the parsed origin's text after the scheme, so any port the origin
    // keeps stays in the pattern.
    return "https://*." + origin->text().substr(std::string_view("https://").size());
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// The first extension the path ends with decides; the match is case-sensitive, so "/A.HTML" is
// served as application/octet-stream.
std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes{{
        {".html", "text/html"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
    }};
    for (const auto& [extension, type] : kTypes) {
        if (ends_with(path, extension)) return type;
    }
    return "application/octet-stream";
}

std::vector<core::url_origin::Origin> page_service_origins() {
    static auto log = core::logger_for("Vestrel::platform::shell::page_server");
    std::vector<core::url_origin::Origin> origins;
    for (const auto& variable : core::deployment::variables()) {
        if (!core::deployment::page_reaches(variable.form)) continue;
        const auto value = core::deployment::value(variable.name);
        if (!value) continue;
        // A value holds several addresses separated by single spaces; the empty parts that doubled
        // spaces leave are skipped.
        for (const auto address : std::views::split(*value, ' ')) {
            const std::string_view text(address.begin(), address.end());
            if (text.empty()) continue;
            auto origin = core::url_origin::parse(text);
            if (!origin || !core::url_origin::is_acceptable_service(*origin)) {
                // The warning names the variable, not its value.
                log->warn("{} holds a value that is not an https:// address (http:// only for loopback); "
                          "the page may not reach it",
                          variable.name);
                continue;
            }
            // Duplicates are found by origin text, so the first-seen order is kept.
            if (std::ranges::find(origins, origin->text(), &core::url_origin::Origin::text) == origins.end())
                origins.push_back(std::move(*origin));
        }
    }
    return origins;
}

std::vector<std::string> page_frame_hosts() {
    static auto log = core::logger_for("Vestrel::platform::shell::page_server");
    std::vector<std::string> hosts;
    for (const auto& variable : core::deployment::variables()) {
        if (variable.form != core::deployment::Form::FrameHostList) continue;
        const auto value = core::deployment::value(variable.name);
        if (!value) continue;
        for (const auto part : std::views::split(*value, ' ')) {
            const std::string_view text(part.begin(), part.end());
            if (text.empty()) continue;
            auto host = frame_host(text);
            if (!host) {
                log->warn("{} holds a value that is neither an https:// origin nor https://*.host "
                          "(http:// only for loopback); the page will not show it",
                          variable.name);
                continue;
            }
            if (std::ranges::find(hosts, *host) == hosts.end()) hosts.push_back(std::move(*host));
        }
    }
    return hosts;
}

bool frame_host_admits(const std::vector<std::string>& frame_hosts, std::string_view uri) {
    constexpr std::string_view kSubdomains = "https://*.";
    const auto origin = core::url_origin::parse(uri);
    if (!origin) return false;
    return std::ranges::any_of(frame_hosts, [&](std::string_view host) {
        if (!host.starts_with(kSubdomains)) return origin->text() == host;
        const auto parent = core::url_origin::parse("https://" + std::string(host.substr(kSubdomains.size())));
        return parent && origin->scheme == "https" && origin->port == parent->port &&
               ends_with(origin->host, "." + parent->host);
    });
}

// Each list entry is added with a leading space, so an empty list adds nothing. Service origins go
// into img-src, connect-src (also in their WebSocket form) and frame-src; frame hosts go into
// frame-src only.
std::string content_security_policy(const AssetTable& table, std::string_view page,
                                    const std::vector<core::url_origin::Origin>& services,
                                    const std::vector<std::string>& frame_hosts) {
    std::string scripts = "'self'";
    for (const std::string& hash : table.script_hashes_for(page)) scripts += " " + hash;
    std::string origins;
    std::string sockets;
    for (const auto& service : services) {
        origins += " " + service.text();
        sockets += " " + service.websocket_text();
    }
    std::string frames;
    for (const auto& host : frame_hosts) frames += " " + host;
    return "default-src 'self'; script-src " + scripts +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:" + origins +
           "; font-src 'self' data:; connect-src 'self'" + origins + sockets + "; frame-src 'self'" +
           origins + frames + "; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
}

std::optional<PageResponse> resolve_page_request(const AssetTable& table, std::string_view request_path) {
    std::string path = core::url_encoding::percent_decode(request_path);
    // Only one trailing slash is dropped, after percent-decoding. "/settings/" tries "/settings",
    // "/settings.html", "/settings/index.html" and then "/index.html", while "/" tries
    // "/index.html" at every step.
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) path = kIndex;

    for (std::string candidate : {path, path + ".html", path + std::string(kIndex), std::string(kIndex)}) {
        std::optional<std::string> body = table.lookup(candidate);
        if (!body) continue;
        PageResponse response{candidate, std::string(content_type_for(candidate)), std::move(*body), std::nullopt};
        // Only HTML gets a policy, built for the candidate actually served so that its own script
        // hashes are allowed.
        if (response.content_type == "text/html") {
            response.content_security_policy =
                content_security_policy(table, candidate, page_service_origins(), page_frame_hosts());
        }
        return response;
    }
    // The result is empty only when even "/index.html" is missing from the table.
    return std::nullopt;
}

}  // namespace platform::shell
