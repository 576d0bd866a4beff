#include "platform/shell/page_server.hpp"

#include <algorithm>
#include <array>
#include <ranges>
#include <utility>

#include "core/deployment.hpp"
#include "core/log.hpp"

namespace platform::shell {
namespace {

constexpr std::string_view kIndex = "/index.html";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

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
        for (const auto address : std::views::split(*value, ' ')) {
            const std::string_view text(address.begin(), address.end());
            if (text.empty()) continue;
            auto origin = core::url_origin::parse(text);
            if (!origin || !core::url_origin::is_acceptable_service(*origin)) {
                log->warn("{} holds a value that is not an https:// address (http:// only for loopback); "
                          "the page may not reach it",
                          variable.name);
                continue;
            }
            if (std::ranges::find(origins, origin->text(), &core::url_origin::Origin::text) == origins.end())
                origins.push_back(std::move(*origin));
        }
    }
    return origins;
}

std::string content_security_policy(const AssetTable& table, std::string_view page,
                                    const std::vector<core::url_origin::Origin>& services) {
    std::string scripts = "'self'";
    for (const std::string& hash : table.script_hashes_for(page)) scripts += " " + hash;
    std::string origins;
    std::string sockets;
    for (const auto& service : services) {
        origins += " " + service.text();
        sockets += " " + service.websocket_text();
    }
    return "default-src 'self'; script-src " + scripts +
           "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:" + origins +
           "; font-src 'self' data:; connect-src 'self'" + origins + sockets + "; frame-src 'self'" +
           origins + "; object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'";
}

std::optional<PageResponse> resolve_page_request(const AssetTable& table, std::string_view request_path) {
    std::string path = percent_decode(request_path);
    if (!path.empty() && path.back() == '/') path.pop_back();
    if (path.empty()) path = kIndex;

    for (std::string candidate : {path, path + ".html", path + std::string(kIndex), std::string(kIndex)}) {
        std::optional<std::string> body = table.lookup(candidate);
        if (!body) continue;
        PageResponse response{candidate, std::string(content_type_for(candidate)), std::move(*body), std::nullopt};
        if (response.content_type == "text/html") {
            response.content_security_policy =
                content_security_policy(table, candidate, page_service_origins());
        }
        return response;
    }
    return std::nullopt;
}

}  // namespace platform::shell
