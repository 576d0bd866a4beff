/*
 * Tests the asset table and the page server built on it. FixtureTable compresses small texts,
 * pairs each with its recorded plain size and adds entries whose streams are cut short, are not
 * valid data, have a stray byte after their end, or disagree with their recorded size. lookup
 * matches only the exact path and gives nothing for damaged entries; resolve_page_request maps a
 * request to an entry with a fallback and gives HTML pages a content security policy built from
 * the table's script hashes and from service addresses read from environment variables. The last
 * tests cover those addresses, frame hosts, content types and the hash format.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brotli_compressed.hpp"
#include "platform/shell/asset_table.hpp"
#include "platform/shell/page_server.hpp"
#include "platform/shell/script_hash.hpp"
#include "support/scoped_env.hpp"

namespace platform::shell {
namespace {

using platform_test::brotli;

// A small table with a page, a page folder, a script and damaged entries.
struct FixtureTable {
    std::vector<unsigned char> index = brotli("<p>index</p>");
    std::vector<unsigned char> about = brotli("<p>about</p>");
    std::vector<unsigned char> docs = brotli("<p>docs</p>");
    std::vector<unsigned char> script = brotli("console.log(1)");
    // Compresses 20004 bytes, then keeps only the first half of the stream, so decoding runs out
    // of input.
    std::vector<unsigned char> truncated = [this] {
        auto stream = brotli(std::string(20000, 'x') + "tail");
        stream.resize(stream.size() / 2);
        return stream;
    }();
    std::vector<unsigned char> garbage{0xff, 0x00, 0x13, 0x37, 0x42};
    // A complete stream followed by one extra zero byte; lookup rejects it, so the stream must end
    // where decoding ends.
    std::vector<unsigned char> trailing = [this] {
        auto stream = brotli("body{}");
        stream.push_back(0x00);
        return stream;
    }();
    std::vector<unsigned char> body = brotli("body{}");
    std::vector<EmbeddedFile> files{
        {"/index.html", index, 12},
        {"/about.html", about, 12},
        {"/docs/index.html", docs, 11},
        {"/assets/app.js", script, 14},
        {"/assets/truncated.css", truncated, 20004},
        {"/assets/garbage.css", garbage, 5},
        {"/assets/trailing.css", trailing, 6},
        {"/assets/longer.css", body, 5},    // the stream holds more than recorded
        {"/assets/shorter.css", body, 7},   // the stream holds less than recorded
    };
    std::vector<std::string_view> script_hashes{"'sha256-bundle'"};
    std::vector<std::string_view> index_hashes{"'sha256-inline'"};
    // Only /index.html has hashes of its own; the other pages get the common list alone.
    std::vector<PageHashes> pages{{"/index.html", index_hashes}};
    AssetTable table{AssetTableData{files, script_hashes, pages}};
};

TEST(AssetTable, LookupMatchesWholePathsExactlyAndDropsStreamsThatDoNotDecode) {
    FixtureTable fixture;
    const AssetTable& table = fixture.table;
    EXPECT_EQ(table.lookup("/index.html"), "<p>index</p>");
    EXPECT_EQ(table.lookup("/assets/app.js"), "console.log(1)");
    // Matching is byte for byte: no slash is added, case is not folded and trailing slashes or
    // spaces are not trimmed.
    for (std::string_view missing : {"index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/assets/app.js ",
                                     "/assets/truncated.css", "/assets/garbage.css", "/assets/trailing.css",
                                     "/assets/longer.css", "/assets/shorter.css"}) {
        EXPECT_EQ(table.lookup(missing), std::nullopt) << missing;
    }
}

TEST(AssetTable, LargeFilesDecodeWhole) {
    std::string big;
    // Builds more than 300000 bytes of lines with varying numbers, so the stream is large and the
    // output spans many bytes.
    for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i * 7919 % 104729) + "\n";
    const auto stream = brotli(big);
    const EmbeddedFile files[] = {{"/big.txt", stream, big.size()}};
    // The result must equal the whole text, not a prefix of it.
    EXPECT_EQ(AssetTable(AssetTableData{files, {}, {}}).lookup("/big.txt"), big);
}

TEST(AssetTable, ScriptHashesForAPageAddTheirOwnAfterTheCommonList) {
    FixtureTable fixture;
    // The common list comes first, then the page's own hashes.
    EXPECT_EQ(fixture.table.script_hashes_for("/index.html"),
              (std::vector<std::string>{"'sha256-bundle'", "'sha256-inline'"}));
    EXPECT_EQ(fixture.table.script_hashes_for("/about.html"), std::vector<std::string>{"'sha256-bundle'"});
}

struct Resolution {
    std::string_view request;
    std::optional<std::string_view> served;  // table entry, or nothing
};

TEST(PageServer, ResolvesRequestsInItsFixedOrder) {
    FixtureTable fixture;
    // Cases: empty and / give the index; an exact entry is served; a path gains .html or
    // /index.html, with a trailing slash dropped; %2E is decoded to a dot; anything else,
    // including a case mismatch or a damaged entry, falls back to /index.html.
    const Resolution cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/about", "/about.html"},
        {"/about/", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/app%2Ejs", "/assets/app.js"},
        {"/settings", "/index.html"},
        {"/share/abc123", "/index.html"},
        {"/INDEX.HTML", "/index.html"},
        {"/assets/truncated.css", "/index.html"},
        {"/assets/garbage.css", "/index.html"},
    };
    for (const Resolution& c : cases) {
        const auto response = resolve_page_request(fixture.table, c.request);
        ASSERT_TRUE(response.has_value()) << c.request;
        EXPECT_EQ(response->path, *c.served) << c.request;
    }
}

TEST(PageServer, FailsWhenEvenTheLoadingPageDoesNotDecode) {
    FixtureTable fixture;
    // Replacing the index stream with undecodable bytes removes the fallback: unknown paths and /
    // give nothing, while an intact page still resolves.
    fixture.files[0].stream = fixture.garbage;
    const AssetTable table{AssetTableData{fixture.files, {}, {}}};
    EXPECT_EQ(resolve_page_request(table, "/settings"), std::nullopt);
    EXPECT_EQ(resolve_page_request(table, "/"), std::nullopt);
    EXPECT_EQ(resolve_page_request(table, "/about")->path, "/about.html");
}

TEST(PageServer, PagesCarryAPolicyAdmittingOnlyTheirOwnScripts) {
    FixtureTable fixture;
    const auto page = resolve_page_request(fixture.table, "/");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->content_type, "text/html");
    ASSERT_TRUE(page->content_security_policy.has_value());
    EXPECT_NE(page->content_security_policy->find("script-src 'self' 'sha256-bundle' 'sha256-inline';"),
              std::string::npos)
        << *page->content_security_policy;
    EXPECT_NE(page->content_security_policy->find("connect-src 'self';"), std::string::npos);
    // The policy must never allow eval.
    EXPECT_EQ(page->content_security_policy->find("unsafe-eval"), std::string::npos);

    const auto script = resolve_page_request(fixture.table, "/assets/app.js");
    EXPECT_EQ(script->content_type, "text/javascript");
    EXPECT_FALSE(script->content_security_policy.has_value());
}

TEST(PageServer, ThePagesServicesAreAdmittedByTheirOriginsOnly) {
    // The auth address loses its path and trailing slash, the relay host is lower-cased, the
    // loopback address keeps plain http, and the viewer value with a space and directive text is
    // not an address and stays out.
    test_support::ScopedEnv services({
        {"VESTREL_AUTH_URL", "https://auth.example.org/v1/"},
        {"VESTREL_CLOUD_URL", "http://127.0.0.1:8123"},
        {"VESTREL_RELAY_URL", "https://Relay.Example.net"},
        {"VESTREL_CLOUD_VIEWER_URL", "https://viewer.example.com; script-src *"},
    });
    FixtureTable fixture;
    const auto policy = resolve_page_request(fixture.table, "/")->content_security_policy.value();
    const std::string origins = "https://auth.example.org http://127.0.0.1:8123 https://relay.example.net";
    for (const std::string& directive : std::vector<std::string>{
             "script-src 'self' 'sha256-bundle' 'sha256-inline';",
             "connect-src 'self' " + origins +
                 " wss://auth.example.org ws://127.0.0.1:8123 wss://relay.example.net;",
             "img-src 'self' data: blob: " + origins + ";", "frame-src 'self' " + origins + ";"})
        EXPECT_NE(policy.find(directive), std::string::npos) << directive << "\n in " << policy;
    // No wildcard may enter the policy from the viewer value.
    EXPECT_EQ(policy.find('*'), std::string::npos) << policy;
    EXPECT_EQ(policy.find("viewer"), std::string::npos) << "a value that is no address stays out: " << policy;

    // Plain http on a host other than loopback is dropped, leaving the auth and relay origins.
    services.set("VESTREL_CLOUD_URL", "http://cloud.example.com");
    EXPECT_EQ(page_service_origins().size(), 2u) << "plain http only on loopback";
}

TEST(PageServer, EveryDeploymentValueThePageReachesIsAdmittedOnceAndLinksAreNot) {
    // The auth value holds three addresses split by one or two spaces, two sharing an origin; the
    // expected list keeps each origin once and leaves out the sign-in, website, certificate and
    // viewer addresses.
    test_support::ScopedEnv services({
        {"VESTREL_AUTH_URL", "https://a.example.org  https://b.example.org/x https://a.example.org/y"},
        {"VESTREL_AUTH_EMULATOR_URL", "http://127.0.0.1:9099"},
        {"VESTREL_GOOGLE_TOKEN_URL", "https://token.example.com/token"},
        {"VESTREL_GOOGLE_AUTH_URL", "https://signin.example.com/auth"},
        {"VESTREL_WEBSITE_URL", "https://www.example.com"},
        {"VESTREL_AUTH_CERTS_URL", "https://certs.example.com"},
        {"VESTREL_COMMUNITY_URL", "https://community.example.com"},
        {"VESTREL_CLOUD_VIEWER_URL", "https://v1.example.com https://v2.example.com"},
        {"VESTREL_CLOUD_URL", std::nullopt},
        {"VESTREL_RELAY_URL", std::nullopt},
    });
    std::vector<std::string> texts;
    for (const auto& origin : page_service_origins()) texts.push_back(origin.text());
    EXPECT_EQ(texts, (std::vector<std::string>{"https://a.example.org", "https://b.example.org",
                                               "http://127.0.0.1:9099", "https://token.example.com",
                                               "https://community.example.com"}));
}

TEST(PageServer, ViewerHostsAreFramedOnlyAndPatternsStayWithinOneDomain) {
    test_support::ScopedEnv viewers({{"VESTREL_CLOUD_VIEWER_URL",
                                      "https://*.viewer.example.net https://desk.example.org:8443/x * https://* "
                                      "https://*.com http://*.example.net http://127.0.0.1:4000 http://v.example.net "
                                      "https://*.10.0.0.1 https://*.viewer.example.net/"}});
    EXPECT_EQ(page_frame_hosts(), (std::vector<std::string>{"https://*.viewer.example.net",
                                                             "https://desk.example.org:8443",
                                                             "http://127.0.0.1:4000"}));
    for (const auto& origin : page_service_origins()) EXPECT_EQ(origin.text().find("viewer"), std::string::npos);

    FixtureTable fixture;
    const auto policy = resolve_page_request(fixture.table, "/")->content_security_policy.value();
    EXPECT_NE(policy.find("frame-src 'self' https://*.viewer.example.net https://desk.example.org:8443 "
                          "http://127.0.0.1:4000;"),
              std::string::npos)
        << policy;
    // Viewer hosts go to frame-src only; connect-src stays 'self' alone here.
    EXPECT_NE(policy.find("connect-src 'self';"), std::string::npos) << policy;
}

// The window lets a frame of the page load these hosts and nothing else.
TEST(PageServer, AFrameAddressIsAdmittedOnlyOnAViewerHost) {
    const std::vector<std::string> hosts{"https://*.viewer.example.net", "https://desk.example.org:8443",
                                         "http://127.0.0.1:4000"};
    const std::pair<std::string_view, bool> cases[] = {
        {"https://vm-1.viewer.example.net/#session=9", true},
        {"https://a.b.viewer.example.net/", true},
        {"https://viewer.example.net/", false},           // the pattern names subdomains only
        {"https://evilviewer.example.net/", false},       // not a subdomain, only a longer name
        {"http://vm-1.viewer.example.net/", false},       // a pattern is https only
        {"https://vm-1.viewer.example.net:8443/", false}, // nor another port
        {"https://desk.example.org:8443/viewer", true},
        {"https://desk.example.org/viewer", false},
        {"http://127.0.0.1:4000/viewer?x=1", true},
        {"http://127.0.0.1:4001/viewer", false},
        {"https://user@desk.example.org:8443/", false},
        {"about:blank", false},
        {"", false},
    };
    // A user name before the host is refused even when host and port match, and an empty host list
    // admits nothing.
    for (const auto& [uri, admitted] : cases) EXPECT_EQ(frame_host_admits(hosts, uri), admitted) << uri;
    EXPECT_FALSE(frame_host_admits({}, "https://vm-1.viewer.example.net/"));
}

TEST(PageServer, ContentTypesFollowTheExtension) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/index.html", "text/html"},         {"/assets/index-Ab1.css", "text/css"},
        {"/assets/index-Ab1.js", "text/javascript"}, {"/logo.svg", "image/svg+xml"},
        {"/assets/logo-black-x.png", "image/png"},  {"/data.bin", "application/octet-stream"},
    };
    // An unknown extension gets application/octet-stream.
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(ScriptHash, IsTheBase64Sha256InHashSourceForm) {
    // SHA-256 of the empty text and of "abc" (FIPS 180-2 test vectors).
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // 53 is 44 base64 characters for the 32-byte digest, plus the 7 of "sha256-" and the two
    // quotes.
    EXPECT_EQ(script_hash_source("abc").size(), 53u);
}

}  // namespace
}  // namespace platform::shell
