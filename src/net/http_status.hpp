#pragma once
// HTTP status codes as people read them: "404 Not Found". One table for every
// client that reports a status in its error texts.

#include <string>
#include <string_view>

namespace net::http {

// The standard reason phrase of `status`; empty for a code without one.
std::string_view reason_phrase(long status);

// The code, a blank and its reason phrase ("503 Service Unavailable"); the code
// alone when it has no standard phrase.
std::string status_text(long status);

}  // namespace net::http
