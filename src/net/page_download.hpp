#pragma once
// Downloads of web pages whose addresses come from outside (a model, a page):
// GET only, http and https only, driven by one thread a call, a few at a time.
// Every connection is checked at the socket against the address guard, so no
// byte reaches this machine or its networks; redirects are followed here, each
// target checked again. Each page has a time limit and a cap on its decoded
// body, and the whole call a time limit of its own: pages still waiting for
// their turn then fail without being asked for. No proxy from the environment
// is used.
//
//   net::PageDownloader downloader;
//   auto pages = downloader.download({{.url = "https://example.org/", .headers = {...}}}, stop);

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace net {

struct PageRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct DownloadedPage {
    long status = 0;
    // As the server sent it; empty when the response had none.
    std::string content_type;
    // After content decoding (gzip, deflate, ...).
    std::string body;
};

// One address and port the guard lets through. Tests point the downloader at a
// loopback fixture with it; nothing in the program sets it.
struct LetThrough {
    std::string numeric_host;  // as inet_ntop writes it: "127.0.0.1"
    std::uint16_t port = 0;
};

class PageDownloader {
public:
    struct Options {
        std::chrono::milliseconds page_time_limit{10'000};
        std::chrono::milliseconds call_time_limit{10'000};
        int max_redirects = 5;
        std::size_t max_body_bytes = std::size_t{5} << 20;
        std::size_t parallel = 8;
        std::optional<LetThrough> let_through;
    };

    PageDownloader() : PageDownloader(Options{}) {}
    explicit PageDownloader(Options options) : options_(std::move(options)) {}

    // One outcome per request, in request order. A failure names its cause:
    // the refused address, the exceeded cap, the time limit or the transport error.
    std::vector<core::Result<DownloadedPage>> download(const std::vector<PageRequest>& requests,
                                                       std::stop_token stop = {}) const;

    const Options& options() const { return options_; }

private:
    Options options_;
};

}  // namespace net
