#pragma once
// One outbound HTTP request over libcurl, made with a fresh handle each time and
// bounded by time limits. Errors are transport errors only: any HTTP status, 4xx
// and 5xx included, comes back as a response.
//
//   auto reply = TRY(net::http::send(request, stop));          // whole body
//   auto reply = net::http::stream(request, on_chunk, stop);   // body piece by piece

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace net::http {

// A reply body larger than this is refused: no service this program talks to
// sends one, and reading on would let one reply take the memory.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{32} << 20;

// "Reply body larger than the 32 MiB limit"
std::string body_too_large_text(std::size_t max_body_bytes);

struct Request {
    std::string method = "POST";
    std::string url;
    // Sent in this order; a name or value with CR, LF or NUL fails the request unsent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The whole request, connect included; zero for none (a stream its reader bounds).
    std::chrono::milliseconds timeout{30'000};
    // Name resolution and connecting; zero leaves it to `timeout`.
    std::chrono::milliseconds connect_timeout{0};
    // The longest time without a byte of the response; zero for no limit.
    std::chrono::milliseconds silence_limit{0};
    // The most body bytes read, streamed or collected; more ends the transfer
    // with body_too_large_text.
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
};

struct Response {
    long status = 0;
    std::string body;
    // The final response's header fields, names in lower case, in arrival order.
    std::vector<std::pair<std::string, std::string>> headers;

    bool ok() const { return status >= 200 && status <= 299; }
    // The first value of the field `lower_name`; none when absent.
    std::optional<std::string> header(std::string_view lower_name) const;
};

// Why a request got no response.
struct TransportError {
    enum class Kind {
        Other,
        // Resolving, connecting, a time limit, sending, receiving or an empty
        // reply: a later attempt may well succeed.
        Transient,
        // The stop token ended the transfer; the text is core::kStoppedText.
        Stopped,
        // The chunk handler of `stream` asked to end the transfer.
        Declined,
        // The body passed the request's max_body_bytes; the text is body_too_large_text.
        TooLarge,
    };
    Kind kind = Kind::Other;
    // libcurl's text ("Timeout was reached: Operation timed out after 120001 milliseconds ...").
    std::string text;
};

template <class T>
using Outcome = std::expected<T, TransportError>;

// Sends `request` and waits for the whole reply.
Outcome<Response> transfer(const Request& request, std::stop_token stop = {});

// The same with the error as its text.
core::Result<Response> send(const Request& request, std::stop_token stop = {});

// Receives one piece of a successful body as it arrives; returning false ends
// the transfer (TransportError::Kind::Declined). It runs on the calling thread
// and must not throw.
using ChunkHandler = std::function<bool(std::string_view chunk)>;

// Sends `request` and hands the body of a 2xx reply to `on_chunk` piece by piece,
// never holding it whole; the returned response then has an empty body. The
// body of any other status is collected into the response as `transfer` does.
Outcome<Response> stream(const Request& request, const ChunkHandler& on_chunk, std::stop_token stop = {});

}  // namespace net::http
