#pragma once
// Hands every log record to a receiver outside the process's own log files
// (the page's console): level 1 trace … 5 error, and the record's text.
//
// Delivery never happens under the logging locks: each record is handed to
// `post`, which runs the delivery later on some thread. Records logged while a
// record is being delivered on that thread are not forwarded, so a receiver
// that logs cannot feed itself.

#include <functional>
#include <memory>
#include <string>

namespace core {

class LogForwarding {
public:
    using Deliver = std::function<void(int level, const std::string& message)>;
    using Post = std::function<void(std::function<void()> task)>;

    LogForwarding(Post post, Deliver deliver);
    ~LogForwarding();  // no record is forwarded after this
    LogForwarding(const LogForwarding&) = delete;
    LogForwarding& operator=(const LogForwarding&) = delete;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace core
