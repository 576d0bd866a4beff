#pragma once
// An incremental reader of the event-stream format (server-sent events): bytes go
// in as they arrive, split anywhere, and complete events come out. Lines end with
// LF, CR or CRLF (a CRLF split between two pieces counts once); "data:" lines of
// one event are joined with LF; lines starting with ":" are comments; a blank
// line ends an event, and an event without data is dropped. A leading byte-order
// mark is skipped. "id" and "retry" are read past: nobody reconnects here.
//
//   net::event_stream::Parser parser;
//   for (auto& event : TRY(parser.feed(chunk))) handle(event.data);

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace net::event_stream {

struct Event {
    std::string type = "message";  // the "event:" field when there is one
    std::string data;

    bool operator==(const Event&) const = default;
};

class Parser {
public:
    // A line, or the data of one event, longer than this fails the stream
    // instead of growing without bound.
    static constexpr std::size_t kDefaultLimit = 16 * 1024 * 1024;

    explicit Parser(std::size_t limit = kDefaultLimit) : limit_(limit) {}

    // The events that `bytes` complete, oldest first. After a failure the
    // stream cannot be read on.
    core::Result<std::vector<Event>> feed(std::string_view bytes);

private:
    core::Result<void> take_line(std::string_view line, std::vector<Event>& done);

    std::size_t limit_;
    std::string line_;       // the unfinished line
    bool after_cr_ = false;  // the last piece ended with CR: a leading LF belongs to it
    bool at_start_ = true;   // no byte read yet (a byte-order mark may come)
    std::string type_;
    std::string data_;
    bool has_data_ = false;
};

}  // namespace net::event_stream
