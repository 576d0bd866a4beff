#include "net/http_client.hpp"

#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/stop.hpp"

namespace net::http {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Runs the transfer on a multi handle of its own so that a stop request wakes
// the wait at once; a plain easy transfer would notice it only at libcurl's next
// idle tick, up to a second later. The result is the transfer's own code.
core::Result<CURLcode> perform(CURL* easy, std::stop_token stop) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) return core::fail("could not create a transfer handle");
    if (CURLMcode added = curl_multi_add_handle(multi.get(), easy); added != CURLM_OK)
        return core::fail(curl_multi_strerror(added));
    int running = 1;
    CURLMcode failure = CURLM_OK;
    {
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        while (running > 0 && !stop.stop_requested() && failure == CURLM_OK) {
            failure = curl_multi_perform(multi.get(), &running);
            if (running > 0 && failure == CURLM_OK)
                failure = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        }
    }
    CURLcode code = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE) code = message->data.result;
    curl_multi_remove_handle(multi.get(), easy);
    if (running > 0 && stop.stop_requested()) return core::fail(std::string(core::kStoppedText));
    if (failure != CURLM_OK) return core::fail(curl_multi_strerror(failure));
    return code;
}

}  // namespace

core::Result<Response> send(const Request& request, std::stop_token stop) {
    static CurlGlobal global;  // initialised once, thread-safe
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return core::fail("could not create a transfer handle");

    std::unique_ptr<curl_slist, ListDeleter> header_list;
    auto append_header = [&](const std::string& line) {
        curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
        if (!grown) return false;
        header_list.release();  // now owned by `grown`
        header_list.reset(grown);
        return true;
    };
    for (const auto& [name, value] : request.headers)
        if (!append_header(name + ": " + value)) return core::fail("out of memory while building headers");
    // Without this, libcurl would send "Expect: 100-continue" on large bodies and wait for it.
    if (!append_header("Expect:")) return core::fail("out of memory while building headers");

    Response response;
    char error_buffer[CURL_ERROR_SIZE] = {0};
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.method != "GET") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);

    CURLcode code = TRY(perform(h, stop));
    if (code != CURLE_OK) {
        std::string detail = error_buffer[0] ? std::string(error_buffer) : std::string();
        return core::fail(detail.empty() ? std::string(curl_easy_strerror(code))
                                         : fmt::format("{}: {}", curl_easy_strerror(code), detail));
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace net::http
