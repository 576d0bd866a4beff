#include "net/http_client.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "core/ascii_case.hpp"
#include "core/stop.hpp"
#include "net/curl_handles.hpp"

namespace net::http {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = TransportError::Kind;

// The longest the transfer loop sleeps between checks of its limits.
constexpr std::chrono::milliseconds kPollSlice{1000};

// One transfer's state, shared by libcurl's callbacks and the transfer loop.
struct Transfer {
    CURL* easy = nullptr;
    const ChunkHandler* on_chunk = nullptr;  // none: the whole body is collected
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
    std::size_t body_bytes = 0;  // streamed or collected so far
    Response response;
    Clock::time_point last_data = Clock::now();
    bool declined = false;
    bool too_large = false;
};

bool successful_status(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer.last_data = Clock::now();
    transfer.body_bytes += length;
    if (transfer.body_bytes > transfer.max_body_bytes) {
        transfer.too_large = true;
        return 0;  // any other count than `length` ends the transfer
    }
    if (transfer.on_chunk != nullptr && successful_status(transfer.easy)) {
        if ((*transfer.on_chunk)(std::string_view(data, length))) return length;
        transfer.declined = true;
        return 0;  // any other count than `length` ends the transfer
    }
    transfer.response.body.append(data, length);
    return length;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_data = Clock::now();
    const std::string_view line(data, size * count);
    // A status line starts the headers of another response (after a redirect or "100 Continue").
    if (line.starts_with("HTTP/")) transfer.response.headers.clear();
    if (const auto colon = line.find(':'); colon != std::string_view::npos && !line.starts_with("HTTP/")) {
        std::string name = core::ascii_case::to_lower(trimmed(line.substr(0, colon)));
        transfer.response.headers.emplace_back(std::move(name), std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
}

}  // namespace

std::string body_too_large_text(std::size_t max_body_bytes) {
    if (max_body_bytes % (std::size_t{1} << 20) == 0)
        return fmt::format("Reply body larger than the {} MiB limit", max_body_bytes >> 20);
    return fmt::format("Reply body larger than the {} byte limit", max_body_bytes);
}

std::optional<std::string> Response::header(std::string_view lower_name) const {
    for (const auto& [name, value] : headers)
        if (name == lower_name) return value;
    return std::nullopt;
}

namespace {

// The failures that a later attempt may not meet again.
bool is_transient(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return true;
        default:
            return false;
    }
}

TransportError fail_with(Kind kind, std::string text) { return TransportError{kind, std::move(text)}; }

// The handles a transfer runs on. A thread keeps one pair between its
// transfers: the multi handle holds the connections left open and the easy
// handle libcurl's name and TLS session caches, so a thread's next request to
// the same server (a run's next model call) goes out on the open connection
// instead of a new TCP and TLS handshake. libcurl handles never cross threads;
// a transfer started while the thread's pair is busy (from a chunk handler)
// gets a pair of its own.
class Handles {
public:
    Handles() {
        thread_local Pair kept = make_pair();
        thread_local bool busy = false;
        if (busy || !kept.easy || !kept.multi) {
            own_ = make_pair();
            pair_ = &own_;
        } else {
            busy_ = &busy;
            busy = true;
            pair_ = &kept;
            curl_easy_reset(pair_->easy.get());
        }
    }
    ~Handles() {
        if (busy_) *busy_ = false;
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    bool valid() const { return pair_->easy && pair_->multi; }
    CURL* easy() const { return pair_->easy.get(); }
    CURLM* multi() const { return pair_->multi.get(); }

private:
    struct Pair {
        std::unique_ptr<CURL, curl::EasyDeleter> easy;
        std::unique_ptr<CURLM, curl::MultiDeleter> multi;
    };
    static Pair make_pair() {
        curl::ensure_initialized();
        return {std::unique_ptr<CURL, curl::EasyDeleter>(curl_easy_init()),
                std::unique_ptr<CURLM, curl::MultiDeleter>(curl::make_multi())};
    }

    Pair own_;
    Pair* pair_ = nullptr;
    bool* busy_ = nullptr;
};

// Runs the transfer on a multi handle so that a stop request wakes the wait at
// once; a plain easy transfer would notice it only at libcurl's next idle tick,
// up to a second later. The loop also ends a transfer whose response has been
// silent for `silence_limit`. The result is the transfer's own code.
Outcome<CURLcode> perform(CURLM* multi, Transfer& transfer, std::chrono::milliseconds silence_limit,
                          std::stop_token stop) {
    if (CURLMcode added = curl_multi_add_handle(multi, transfer.easy); added != CURLM_OK)
        return std::unexpected(fail_with(Kind::Other, curl_multi_strerror(added)));
    int running = 1;
    CURLMcode failure = CURLM_OK;
    bool silent_too_long = false;
    {
        std::stop_callback wake(stop, [m = multi] { curl_multi_wakeup(m); });
        while (running > 0 && !stop.stop_requested() && failure == CURLM_OK) {
            failure = curl_multi_perform(multi, &running);
            if (running == 0 || failure != CURLM_OK) break;
            auto slice = kPollSlice;
            if (silence_limit.count() > 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    transfer.last_data + silence_limit - Clock::now());
                if (left.count() <= 0) {
                    silent_too_long = true;
                    break;
                }
                slice = std::min(slice, left);
            }
            failure = curl_multi_poll(multi, nullptr, 0, static_cast<int>(slice.count()), nullptr);
        }
    }
    CURLcode code = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) code = message->data.result;
    curl_multi_remove_handle(multi, transfer.easy);
    if (running > 0 && stop.stop_requested())
        return std::unexpected(fail_with(Kind::Stopped, std::string(core::kStoppedText)));
    if (silent_too_long)
        return std::unexpected(fail_with(
            Kind::Transient,
            fmt::format("Timeout was reached: no data received for {} milliseconds", silence_limit.count())));
    if (failure != CURLM_OK) return std::unexpected(fail_with(Kind::Other, curl_multi_strerror(failure)));
    return code;
}

Outcome<Response> run(const Request& request, const ChunkHandler* on_chunk, std::stop_token stop) {
    Handles handles;
    if (!handles.valid()) return std::unexpected(fail_with(Kind::Other, "could not create a transfer handle"));

    std::unique_ptr<curl_slist, curl::ListDeleter> header_list;
    auto append_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (!grown) return false;
        header_list.release();  // now owned by `grown`
        header_list.reset(grown);
        return true;
    };
    for (const auto& [name, value] : request.headers) {
        // A line break would end the header early and let the rest pose as headers of its own.
        if ((name + value).find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return std::unexpected(
                fail_with(Kind::Other, fmt::format("header {} holds a line break or a NUL byte", name)));
        if (!append_header(name + ": " + value))
            return std::unexpected(fail_with(Kind::Other, "out of memory while building headers"));
    }
    // Without this, libcurl would send "Expect: 100-continue" on large bodies and wait for it.
    if (!append_header("Expect:"))
        return std::unexpected(fail_with(Kind::Other, "out of memory while building headers"));

    Transfer transfer{.easy = handles.easy(), .on_chunk = on_chunk, .max_body_bytes = request.max_body_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {0};
    CURL* h = handles.easy();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

    auto code = perform(handles.multi(), transfer, request.silence_limit, stop);
    if (!code) return std::unexpected(std::move(code.error()));
    if (transfer.too_large)
        return std::unexpected(fail_with(Kind::TooLarge, body_too_large_text(request.max_body_bytes)));
    if (transfer.declined) return std::unexpected(fail_with(Kind::Declined, "the reader ended the transfer"));
    if (*code != CURLE_OK) {
        std::string detail = error_buffer[0] ? std::string(error_buffer) : std::string();
        std::string text = detail.empty() ? std::string(curl_easy_strerror(*code))
                                          : fmt::format("{}: {}", curl_easy_strerror(*code), detail);
        return std::unexpected(
            fail_with(is_transient(*code) ? Kind::Transient : Kind::Other, std::move(text)));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

}  // namespace

Outcome<Response> transfer(const Request& request, std::stop_token stop) {
    return run(request, nullptr, stop);
}

core::Result<Response> send(const Request& request, std::stop_token stop) {
    auto response = transfer(request, stop);
    if (!response) return core::fail(std::move(response.error().text));
    return std::move(*response);
}

Outcome<Response> stream(const Request& request, const ChunkHandler& on_chunk, std::stop_token stop) {
    return run(request, &on_chunk, stop);
}

}  // namespace net::http
