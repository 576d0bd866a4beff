#pragma once
// One outbound HTTP request over libcurl, made with a fresh handle each time and
// bounded by a whole-request time limit. Errors are transport errors only: any
// HTTP status, 4xx and 5xx included, comes back as a response.

#include <chrono>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace net::http {

struct Request {
    std::string method = "POST";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
    std::string body;
    std::chrono::milliseconds timeout{30'000};  // the whole request, connect included
};

struct Response {
    long status = 0;
    std::string body;

    bool ok() const { return status >= 200 && status <= 299; }
};

// Sends `request` and waits for the whole reply. The error text is the transport
// error ("Timeout was reached: Operation timed out after 120001 milliseconds ..."),
// or core::kStoppedText when `stop` ended the transfer.
core::Result<Response> send(const Request& request, std::stop_token stop = {});

}  // namespace net::http
