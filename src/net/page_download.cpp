/*
 * Downloads a list of pages at once on one libcurl multi handle, at most `parallel` at a time, and
 * returns one outcome per request in request order. Each page is a `PageTransfer` that follows its
 * own redirects hop by hop, each hop on a fresh easy handle. Every socket a hop opens first passes
 * `address_guard`. All pages share one `CallLimit`, and each page also has its own deadline. The
 * easy handle's private pointer leads each finished message back to its `PageTransfer`.
 */
#include "net/page_download.hpp"

#include <fmt/format.h>
#include <sys/socket.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "core/ascii_case.hpp"
#include "core/stop.hpp"
#include "core/text_cut.hpp"
#include "net/address_guard.hpp"
#include "net/curl_handles.hpp"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

// The longest the loop waits between rounds; a stop request cuts the wait short through
// `curl_multi_wakeup`.
constexpr std::chrono::milliseconds kPollSlice{1000};

bool is_web_address(std::string_view url) {
    const std::string head = core::ascii_case::to_lower(url.substr(0, 8));
    return head.starts_with("http://") || head.starts_with("https://");
}

// The whole call's limit, which every page shares: once a hop has been cut by
// it, no page is asked for any more, though the clock may still be a moment short.
struct CallLimit {
    Clock::time_point deadline;
    bool reached = false;
};

// One page from its first request to its outcome, over its redirects.
struct PageTransfer {
    const PageRequest* request = nullptr;
    const PageDownloader::Options* options = nullptr;
    std::string url;  // of the hop under way
    // Redirects followed so far for this page, checked against `max_redirects`.
    int redirects = 0;
    Clock::time_point deadline;  // of the page
    CallLimit* call = nullptr;
    std::unique_ptr<CURL, curl::EasyDeleter> easy;
    std::unique_ptr<curl_slist, curl::ListDeleter> headers;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    DownloadedPage page;
    // Set by the callbacks: why a transfer was cut short.
    std::string refused;
    bool over_cap = false;
    // Empty while the page is still under way; once set, the page is finished.
    std::optional<core::Result<DownloadedPage>> outcome;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<PageTransfer*>(user);
    const std::size_t length = size * count;
    // The cap is checked before appending. With a limit of 100, a body of 90 and a chunk of 20,
    // the hop ends and nothing of the chunk is kept.
    if (transfer.page.body.size() + length > transfer.options->max_body_bytes) {
        transfer.over_cap = true;
        return 0;  // any other count than `length` ends the transfer
    }
    transfer.page.body.append(data, length);
    return length;
}

// libcurl calls this for every address it tries. Only an exact match of both numeric host and port
// with `let_through` skips the guard. A refusal records its text and returns `CURL_SOCKET_BAD`,
// which fails that attempt.
curl_socket_t open_checked_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& transfer = *static_cast<PageTransfer*>(user);
    const sockaddr* target = &address->addr;
    const auto& allowed = transfer.options->let_through;
    const bool let_through = allowed && address_guard::numeric_host(target) == allowed->numeric_host &&
                             address_guard::port_of(target) == allowed->port;
    if (!let_through) {
        if (auto reason = address_guard::refusal_reason(target)) {
            transfer.refused = fmt::format("Refused to connect to {} ({} address)",
                                           address_guard::numeric_host(target), *reason);
            return CURL_SOCKET_BAD;
        }
    }
    return socket(address->family, address->socktype, address->protocol);
}

std::string call_time_limit_reached(const PageTransfer& transfer) {
    return fmt::format("Timeout was reached: the fetch of all pages took longer than {} milliseconds",
                       transfer.options->call_time_limit.count());
}

// Prepares the next hop of `transfer`; an error ends the page.
core::Result<void> prepare_hop(PageTransfer& transfer) {
    // This runs on every hop, so a redirect to a non-web scheme is refused as well.
    if (!is_web_address(transfer.url))
        return core::fail(
            fmt::format("Refused non-web address: {}", core::text_cut::echo_bytes(transfer.url)));
    const auto now = Clock::now();
    // `reached` lets one page's cut by the call limit stop every later hop, even when the clock is
    // a moment short of the deadline.
    if (transfer.call->reached || now >= transfer.call->deadline)
        return core::fail(call_time_limit_reached(transfer));
    if (now >= transfer.deadline)
        return core::fail(fmt::format("Timeout was reached: the page took longer than {} milliseconds",
                                      transfer.options->page_time_limit.count()));
    // The time left is rounded up, because a timeout of 0 means none to libcurl. With the page
    // deadline 2500 ms away and the call deadline 1200.3 ms away, the hop gets 1201 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        std::min(transfer.deadline, transfer.call->deadline) - now);
    // The previous hop's handle was removed from the multi handle before this point, so replacing
    // it here is what frees it.
    transfer.easy.reset(curl_easy_init());
    transfer.headers.reset();
    if (!transfer.easy) return core::fail("could not create a transfer handle");
    for (const auto& [name, value] : transfer.request->headers) {
        if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return core::fail(fmt::format("header {} holds a line break or a NUL byte", name));
        curl_slist* grown = curl_slist_append(transfer.headers.get(), (name + ": " + value).c_str());
        if (!grown) return core::fail("out of memory while building headers");
        transfer.headers.release();
        transfer.headers.reset(grown);
    }
    // The last hop's body, status and callback flags are cleared so a redirect's reply does not
    // leak into the page.
    transfer.page = {};
    transfer.refused.clear();
    transfer.over_cap = false;
    transfer.error_buffer[0] = '\0';
    CURL* h = transfer.easy.get();
    curl_easy_setopt(h, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, transfer.headers.get());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by `finish_hop` instead, so every hop meets the web-address, deadline
    // and redirect-count checks.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, not even one named by the environment: the guard must see the real target.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // An empty value makes libcurl offer every encoding it supports and decode the body, so the
    // cap in `on_body` counts decoded bytes.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.error_buffer);
    // Lets the loop in `download` find this transfer from the finished easy handle.
    curl_easy_setopt(h, CURLOPT_PRIVATE, &transfer);
    return {};
}

// Other 3xx codes, such as 300 and 304, are returned as the page.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The outcome of a finished hop, or none when the page goes on to a redirect target.
std::optional<core::Result<DownloadedPage>> finish_hop(PageTransfer& transfer, CURLcode code) {
    CURL* h = transfer.easy.get();
    if (code != CURLE_OK) {
        // Another address of the same name may have connected after a refusal.
        if (!transfer.refused.empty()) return core::fail(transfer.refused);
        if (transfer.over_cap)
            return core::fail(
                fmt::format("Page body larger than the {} byte limit", transfer.options->max_body_bytes));
        // A hop cut by the whole call's limit says so, however little of it was left when it began.
        if (code == CURLE_OPERATION_TIMEDOUT && transfer.call->deadline <= transfer.deadline) {
            transfer.call->reached = true;
            return core::fail(call_time_limit_reached(transfer));
        }
        const std::string detail = transfer.error_buffer;
        return core::fail(detail.empty() ? std::string(curl_easy_strerror(code))
                                         : fmt::format("{}: {}", curl_easy_strerror(code), detail));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.page.status);
    if (const char* type = nullptr; curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        transfer.page.content_type = type;
    const char* location = nullptr;
    // libcurl gives the absolute target of the Location header even with following turned off. A
    // redirect status without one returns the page as it is.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (!is_redirect(transfer.page.status) || location == nullptr) return std::move(transfer.page);
    // With `max_redirects` at 3, three redirects are followed and a fourth fails the page.
    if (transfer.redirects >= transfer.options->max_redirects)
        return core::fail(fmt::format("Too many redirects (more than {})", transfer.options->max_redirects));
    ++transfer.redirects;
    transfer.url = location;
    // None tells the loop to start the next hop on the same transfer.
    return std::nullopt;
}

}  // namespace

std::vector<core::Result<DownloadedPage>> PageDownloader::download(const std::vector<PageRequest>& requests,
                                                                   std::stop_token stop) const {
    curl::ensure_initialized();
    // The call's clock starts once, before any page; each page's own clock starts only when it
    // leaves the queue.
    CallLimit call{.deadline = Clock::now() + options_.call_time_limit};
    // Held by pointer so the addresses stored in `waiting` and in each easy handle stay fixed.
    std::vector<std::unique_ptr<PageTransfer>> transfers;
    for (const auto& request : requests) {
        auto transfer = std::make_unique<PageTransfer>();
        transfer->request = &request;
        transfer->options = &options_;
        transfer->url = request.url;
        transfer->call = &call;
        transfers.push_back(std::move(transfer));
    }
    std::unique_ptr<CURLM, curl::MultiDeleter> multi(curl::make_multi());
    std::deque<PageTransfer*> waiting;
    for (auto& transfer : transfers) waiting.push_back(transfer.get());
    // Pages whose handle is in the multi handle. A hop that fails to start sets its outcome and is
    // not counted.
    std::size_t active = 0;

    auto start_hop = [&](PageTransfer& transfer) {
        if (auto prepared = prepare_hop(transfer); !prepared) {
            transfer.outcome = core::fail(prepared.error());
            return;
        }
        if (CURLMcode added = curl_multi_add_handle(multi.get(), transfer.easy.get()); added != CURLM_OK) {
            transfer.outcome = core::fail(curl_multi_strerror(added));
            return;
        }
        ++active;
    };
    auto start_waiting = [&] {
        // A `parallel` of 0 still runs one page at a time.
        while (active < std::max<std::size_t>(options_.parallel, 1) && !waiting.empty()) {
            PageTransfer& next = *waiting.front();
            waiting.pop_front();
            next.deadline = Clock::now() + options_.page_time_limit;
            start_hop(next);
        }
    };

    if (!multi) {
        for (auto& transfer : transfers) transfer->outcome = core::fail("could not create a transfer handle");
    } else {
        // Wakes `curl_multi_poll` when a stop is requested, so the loop notices it at once.
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        start_waiting();
        while (active > 0 && !stop.stop_requested()) {
            int running = 0;
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                PageTransfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                const CURLcode code = message->data.result;
                // The handle is removed before `finish_hop` and `start_hop`, since starting the
                // next hop replaces the easy handle.
                curl_multi_remove_handle(multi.get(), message->easy_handle);
                --active;
                transfer->outcome = finish_hop(*transfer, code);
                // A redirect restarts at once, before `start_waiting`, so the page keeps its slot.
                if (!transfer->outcome) start_hop(*transfer);
            }
            start_waiting();
            // Nothing is left to run, so the loop ends instead of polling.
            if (active == 0) break;
            curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(kPollSlice.count()), nullptr);
        }
        for (auto& transfer : transfers) {
            // `multi` was declared after `transfers` and is destroyed first, so every easy handle
            // still attached is detached here.
            if (transfer->easy) curl_multi_remove_handle(multi.get(), transfer->easy.get());
            // Pages still running or still queued when the loop ended get the stopped text.
            if (!transfer->outcome) transfer->outcome = core::fail(std::string(core::kStoppedText));
        }
    }
    std::vector<core::Result<DownloadedPage>> outcomes;
    outcomes.reserve(transfers.size());
    // Every outcome is set by now, so it can be taken without a check.
    for (auto& transfer : transfers) outcomes.push_back(std::move(*transfer->outcome));
    return outcomes;
}

}  // namespace net
