/*
 * Splits arriving bytes into lines and lines into events. `feed` finds line ends, keeps an
 * unfinished line in `line_` across calls, and handles the byte-order mark and a CRLF split
 * between pieces. `take_line` applies each complete line to the event being built in `type_`,
 * `data_` and `has_data_`.
 */
#include "net/event_stream.hpp"

#include <fmt/format.h>

namespace net::event_stream {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

core::Result<std::vector<Event>> Parser::feed(std::string_view bytes) {
    std::vector<Event> done;
    // A piece that ended in CR set `after_cr_`. An LF opening this piece completes that CRLF and
    // is dropped, so it does not count as a blank line ending an event.
    if (after_cr_ && !bytes.empty()) {
        if (bytes.front() == '\n') bytes.remove_prefix(1);
        after_cr_ = false;
    }
    if (at_start_) {
        // The mark may itself arrive split; wait until there are enough bytes to tell.
        line_.append(bytes);
        // A first piece of one or two bytes that match the start of the mark returns no events and
        // stays in `line_` until more bytes arrive.
        if (line_.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(line_)) return done;
        at_start_ = false;
        if (std::string_view(line_).starts_with(kByteOrderMark)) line_.erase(0, kByteOrderMark.size());
        // The buffered bytes, minus any mark, are fed again with `at_start_` cleared, so they go
        // through the ordinary line loop.
        std::string pending = std::move(line_);
        line_.clear();
        return feed(pending);
    }
    while (!bytes.empty()) {
        const auto end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            if (line_.size() + bytes.size() > limit_)
                return core::fail(fmt::format("event stream line longer than {} bytes", limit_));
            line_.append(bytes);
            break;
        }
        const bool cr = bytes[end] == '\r';
        std::string_view rest = bytes.substr(end + 1);
        // With no unfinished line, the slice is handed over in place instead of being copied into
        // `line_`.
        if (line_.empty()) {
            TRY(take_line(bytes.substr(0, end), done));
        } else {
            line_.append(bytes.substr(0, end));
            TRY(take_line(line_, done));
            line_.clear();
        }
        if (cr) {
            if (rest.empty())
                after_cr_ = true;
            else if (rest.front() == '\n')
                rest.remove_prefix(1);
        }
        bytes = rest;
    }
    return done;
}

core::Result<void> Parser::take_line(std::string_view line, std::vector<Event>& done) {
    if (line.size() > limit_)
        return core::fail(fmt::format("event stream line longer than {} bytes", limit_));
    if (line.empty()) {
        if (has_data_) done.push_back({type_.empty() ? "message" : type_, std::move(data_)});
        type_.clear();
        data_.clear();
        has_data_ = false;
        return {};
    }
    if (line.front() == ':') return {};
    const auto colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    // Only one leading space is dropped: "data:  x" gives the value " x".
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (field == "event") {
        type_.assign(value);
    } else if (field == "data") {
        // The +1 counts the LF that would join this value to the data already held.
        if (data_.size() + value.size() + 1 > limit_)
            return core::fail(fmt::format("event stream event longer than {} bytes", limit_));
        if (has_data_) data_.push_back('\n');
        data_.append(value);
        has_data_ = true;
    }
    return {};
}

}  // namespace net::event_stream
