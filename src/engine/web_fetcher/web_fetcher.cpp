/*
 * Turns a list of web addresses into one text report for the model. fetch_and_extract_pages builds
 * one request per address, with a user agent picked by is_sec_host and the declared identity, and
 * downloads them all through the page downloader. Each successful download goes through read_page,
 * and every outcome goes to assemble_report. read_page checks the status and content type, decodes
 * the bytes, reduces them to readable text and cuts it to a size limit. assemble_report pairs
 * outcomes with addresses by index, so it needs at least one outcome per address; the stop token
 * reaches both the download and the text extraction.
 */
#include "engine/web_fetcher/web_fetcher.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "core/stop.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/web_fetcher/module_log.hpp"
#include "engine/web_fetcher/readable_text.hpp"
#include "engine/web_fetcher/text_decoding.hpp"
#include "net/http_status.hpp"

namespace engine::web_fetcher {
namespace {

// Each page's text is cut to this many bytes, with an ellipsis, before the length test in
// read_page.
constexpr std::size_t kPageTextLimit = 150'000;
// A page whose text is under this many bytes after cutting counts as failed.
constexpr std::size_t kShortestText = 50;
// Past this many bytes the report keeps its head and gains a truncation marker, so the final text
// can exceed the limit by the marker's length.
constexpr std::size_t kReportLimit = 500'000;

// Sent to every host except the filings domain, and to that domain too unless a support address is
// set.
constexpr std::string_view kBrowserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36";

// An unset variable and an empty one both give an empty string.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// Printable ASCII and tab only; anything else reads as no value.
std::string_view readable_header_value(std::string_view value) {
    // Any byte outside space to tilde other than tab rejects the whole value, UTF-8 bytes
    // included, whether char is signed or not.
    for (char c : value)
        if (c != '\t' && (c < ' ' || c > '~')) return {};
    return value;
}

// Plain case-sensitive substring tests, so "text/html; charset=utf-8" passes but "TEXT/HTML" does
// not.
bool is_text_content_type(std::string_view value) {
    return value.find("text/") != std::string_view::npos ||
           value.find("application/json") != std::string_view::npos ||
           value.find("application/xml") != std::string_view::npos;
}

std::string user_agent(std::string_view url, const DeclaredIdentity& identity) {
    // is_sec_host is false for an empty domain, so the declared identity needs both values set.
    if (identity.support_email.empty() || !is_sec_host(url, identity.filings_domain))
        return std::string(kBrowserAgent);
    return fmt::format("Vestrel {}", identity.support_email);
}

}  // namespace

DeclaredIdentity DeclaredIdentity::from_environment() {
    return {.filings_domain = environment("VESTREL_FILINGS_DOMAIN"),
            .support_email = environment("VESTREL_SUPPORT_EMAIL")};
}

bool is_sec_host(std::string_view url, std::string_view domain) {
    if (domain.empty()) return false;
    const std::string lower = core::utf8::to_lower(url);
    std::string_view rest = lower;
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + 3);
        rest = rest.substr(0, rest.find("://"));
    }
    const std::string_view host = rest.substr(0, rest.find('/'));
    const std::string wanted = core::utf8::to_lower(domain);
    return host == wanted || (host.size() > wanted.size() && host.ends_with(wanted) &&
                              host[host.size() - wanted.size() - 1] == '.');
}

PageOutcome read_page(const net::DownloadedPage& page, std::stop_token stop) {
    // Any status outside 200 to 299 fails, redirects included, with the status text as the reason.
    if (page.status < 200 || page.status > 299) return core::fail("HTTP " + net::http::status_text(page.status));
    // A header with unprintable bytes becomes empty here, but the next test checks the original
    // header. Such a page therefore fails as non-text, with an empty type in the message, while a
    // missing header is read as text.
    const std::string_view content_type = readable_header_value(page.content_type);
    if (!page.content_type.empty() && !is_text_content_type(content_type))
        return core::fail(fmt::format("Non-text content type: {}", content_type));
    // Decoding uses the checked header, so without one the encoding comes from a byte-order mark
    // or defaults to UTF-8.
    const std::string decoded = decode_page_text(page.body, content_type);
    auto text = html_to_readable_text(decoded, stop);
    if (!text) return core::fail(std::string(core::kStoppedText));
    // The title is taken from the decoded markup, not from the extracted text.
    PageContent content{.title = extract_html_title(decoded), .text = std::move(*text)};
    // Cutting comes before the length test, so the test applies to the text as it will be
    // reported.
    content.text = core::text_cut::bytes_with_ellipsis(content.text, kPageTextLimit);
    if (content.text.size() < kShortestText) return core::fail("Page content too short (likely blocked or empty)");
    return content;
}

FetchReport assemble_report(const std::vector<std::string>& urls, const std::vector<PageOutcome>& outcomes) {
    std::size_t succeeded = 0;
    // has_value converts to 0 or 1, so this counts the successful outcomes.
    for (const auto& outcome : outcomes) succeeded += outcome.has_value();
    logger()->info("FETCH_PAGES: {}/{} succeeded", succeeded, urls.size());
    std::string text = fmt::format("## Fetched Page Content ({}/{} succeeded)\n\n", succeeded, urls.size());
    std::vector<std::string> fetched;
    std::vector<std::string_view> failed;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        // Each page gets a block numbered from 1 in address order, holding its title and text or
        // its failure reason, closed by a rule line.
        if (const auto& outcome = outcomes[i]) {
            text += fmt::format("[Page {}: {}]\nTitle: {}\n\n{}\n\n---\n\n", i + 1, urls[i], outcome->title,
                                outcome->text);
            fetched.push_back(urls[i]);
        } else {
            text += fmt::format("[Page {}: {}]\nFailed: {}\n\n---\n\n", i + 1, urls[i], outcome.error());
            failed.push_back(urls[i]);
        }
    }
    // Failed addresses are listed again after all pages, one per line, in the form the message
    // asks the model to use for browser navigation.
    if (!failed.empty()) {
        text += fmt::format(
            "\n⚠️ {} page(s) could not be fetched (blocked or JS-rendered). Use URL navigation to access them "
            "via the browser:\n",
            failed.size());
        for (const auto url : failed) text += fmt::format("  - URL:1:{}\n", url);
    }
    // The reminder appears only when at least one page succeeded.
    if (succeeded > 0)
        text +=
            "\n💡 Use MEMORY_SAVE now to keep important findings — this content will not be available on the "
            "next turn.\n";
    if (text.size() > kReportLimit)
        text = core::text_cut::head_bytes(text, kReportLimit) + "\n...[Output truncated]";
    // The second part holds only addresses whose outcome succeeded, in input order; it is empty
    // when every page failed.
    return {std::move(text), std::move(fetched)};
}

FetchReport WebFetcher::fetch_and_extract_pages(const std::vector<std::string>& urls, std::stop_token stop) const {
    std::vector<net::PageRequest> requests;
    requests.reserve(urls.size());
    for (const auto& url : urls)
        requests.push_back({.url = url,
                            .headers = {{"User-Agent", user_agent(url, options_.identity)},
                                        {"Accept", "text/html,application/xhtml+xml,*/*;q=0.9"},
                                        {"Accept-Language", "en-US,en;q=0.9"}}});
    const auto pages = net::PageDownloader(options_.download).download(requests, stop);
    std::vector<PageOutcome> outcomes;
    outcomes.reserve(pages.size());
    // A failed download keeps its own error message; read_page only sees pages that downloaded.
    for (const auto& page : pages)
        outcomes.push_back(page ? read_page(*page, stop) : PageOutcome(core::fail(page.error())));
    return assemble_report(urls, outcomes);
}

FetchReport fetch_and_extract_pages(const std::vector<std::string>& urls, std::stop_token stop) {
    // Default Options read the declared identity from the environment, so each call here picks up
    // the current variables.
    return WebFetcher().fetch_and_extract_pages(urls, stop);
}

}  // namespace engine::web_fetcher
