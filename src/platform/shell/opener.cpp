/*
 * Opens links with the desktop's default handler through GIO, but only links whose scheme is on a
 * short allow list.
 */
#include "platform/shell/opener.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

namespace platform::shell {

bool is_openable_link(std::string_view uri) {
    static constexpr std::array<std::string_view, 4> kSchemes{"http://", "https://", "mailto:", "tel:"};
    return std::ranges::any_of(kSchemes, [&](std::string_view scheme) {
        return uri.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), uri.begin(), [](char a, char b) {
                   return a == std::tolower(static_cast<unsigned char>(b));
               });
    });
}

core::Result<void> open_with_default_handler(const std::string& uri) {
    if (!is_openable_link(uri)) return core::fail(fmt::format("Not allowed to open {}", uri));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        // GIO may fail without setting an error; the message then reads "no handler".
        std::string message = error != nullptr ? error->message : "no handler";
        if (error != nullptr) g_error_free(error);
        return core::fail(fmt::format("Failed to open {}: {}", uri, message));
    }
    return {};
}

core::Result<void> open_https_link(const std::string& url) {
    if (!url.starts_with("https://")) return core::fail(fmt::format("Not allowed to open {}", url));
    return open_with_default_handler(url);
}

}  // namespace platform::shell
