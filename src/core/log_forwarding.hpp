#pragma once
// Hands log records to a receiver outside the process's own log files (the
// page's console): level 1 trace … 5 error, and the record's text. Only records
// at `lowest_level` or above go out, so the receiver is not sent every
// information line (with the whole prompts some of them carry) only to drop it.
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

    static constexpr int kWarning = 4;

    LogForwarding(Post post, Deliver deliver, int lowest_level);
    ~LogForwarding();  // no record is forwarded after this
    LogForwarding(const LogForwarding&) = delete;
    LogForwarding& operator=(const LogForwarding&) = delete;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace core
