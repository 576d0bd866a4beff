/*
 * Checks core::url_origin::parse against a table of URLs. An accepted URL is reduced to a
 * lower-cased scheme, host and optional port, with path, query and fragment dropped. Anything else
 * gives no origin. In this table is_acceptable_service holds for https hosts and for http only on
 * localhost and loopback addresses.
 */
#include "core/url_origin.hpp"

#include <gtest/gtest.h>

namespace core::url_origin {
namespace {

TEST(UrlOrigin, OnlyPlainHostsAndPortsMakeAnOrigin) {
    struct Case {
        const char* url;
        // An empty origin means parse must return nothing; the loop compares against "" for that
        // case.
        const char* origin;  // empty: none
        bool acceptable_service;
    };
    const Case cases[] = {
        {"https://api.example.com", "https://api.example.com", true},
        {"https://API.Example.com:8443/v1/?q#f", "https://api.example.com:8443", true},
        {"HTTP://127.0.0.1:5173/", "http://127.0.0.1:5173", true},
        {"http://localhost", "http://localhost", true},
        {"http://[::1]:9000", "http://[::1]:9000", true},
        {"http://example.com", "http://example.com", false},
        {"http://127.0.0.1.example.com", "http://127.0.0.1.example.com", false},
        {"https://example.com; script-src *", "", false},
        {"https://user@example.com", "", false},
        {"https://example.com:", "", false},
        {"https://example.com:123456", "", false},
        {"https://", "", false},
        {"ftp://example.com", "", false},
        {"example.com", "", false},
        {"wss://example.com", "", false},
    };
    for (const auto& c : cases) {
        const auto origin = parse(c.url);
        // With no origin the text is taken as "", so a refused URL matches only a row whose origin
        // is empty.
        EXPECT_EQ(origin ? origin->text() : "", c.origin) << c.url;
        // The && stops is_acceptable_service from being called on an empty result, so refused rows
        // expect false.
        EXPECT_EQ(origin && is_acceptable_service(*origin), c.acceptable_service) << c.url;
    }
    // websocket_text swaps https for wss and http for ws and keeps host and port, so the path /x
    // is gone here too.
    EXPECT_EQ(parse("https://relay.example.net")->websocket_text(), "wss://relay.example.net");
    EXPECT_EQ(parse("http://127.0.0.1:8123/x")->websocket_text(), "ws://127.0.0.1:8123");
}

}  // namespace
}  // namespace core::url_origin
