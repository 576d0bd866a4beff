#pragma once
// Web pages read for the model: each address fetched through the guarded page
// downloader (never this machine or its networks), decoded, reduced to readable
// text and assembled into one report with the addresses that worked.
//
//   auto [report, fetched] = engine::web_fetcher::fetch_and_extract_pages(urls, run.stop);

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "net/page_download.hpp"

namespace engine::web_fetcher {

// The report text and the addresses whose page succeeded, in input order.
using FetchReport = std::pair<std::string, std::vector<std::string>>;

struct PageContent {
    std::string title;
    std::string text;
};
using PageOutcome = core::Result<PageContent>;

// Who this program says it is to hosts that ask fetchers to name themselves.
// Both values come from the deployment; without them nobody gets the declared identity.
struct DeclaredIdentity {
    std::string filings_domain;  // VESTREL_FILINGS_DOMAIN
    std::string support_email;   // VESTREL_SUPPORT_EMAIL

    static DeclaredIdentity from_environment();
};

// True when the host of `url` is `domain` or one of its subdomains (no port, no
// user information, no trailing dot). An empty domain matches nothing.
bool is_sec_host(std::string_view url, std::string_view domain);

// The title and readable text of a downloaded page, or why it is of no use
// (core::kStoppedText when `stop` ended the reading).
PageOutcome read_page(const net::DownloadedPage& page, std::stop_token stop = {});

// The report for the pages in input order.
FetchReport assemble_report(const std::vector<std::string>& urls, const std::vector<PageOutcome>& outcomes);

class WebFetcher {
public:
    struct Options {
        net::PageDownloader::Options download;
        DeclaredIdentity identity = DeclaredIdentity::from_environment();
    };

    WebFetcher() : WebFetcher(Options{}) {}
    explicit WebFetcher(Options options) : options_(std::move(options)) {}

    // Never fails as a whole: each page that fails has its reason in the report.
    FetchReport fetch_and_extract_pages(const std::vector<std::string>& urls, std::stop_token stop = {}) const;

private:
    Options options_;
};

// With the program's own options.
FetchReport fetch_and_extract_pages(const std::vector<std::string>& urls, std::stop_token stop = {});

}  // namespace engine::web_fetcher
