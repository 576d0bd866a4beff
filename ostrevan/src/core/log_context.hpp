#pragma once

#include <mutex>
#include <source_location>

#include "core/system.hpp"
#include "core/text.hpp"

namespace ostrevan {

// One side's log (speech or OCR): a lock and a line buffer reused for every line.
// A line reads "Thread {id}, {source file}, {function}, {line}:\n{message}\n" and goes to
// the host in one call, under the lock, so lines of one side never interleave.
class LogContext {
public:
    LogContext(HostLog& host, ThreadIds& threads);

    void info(TextView function, TextView message,
              std::source_location where = std::source_location::current());
    void error(TextView function, TextView message,
               std::source_location where = std::source_location::current());

private:
    void write(LogLevel level, TextView function, TextView message, const std::source_location& where);

    HostLog& host_;
    ThreadIds& threads_;
    std::mutex mutex_;
    Text line_;
};

}  // namespace ostrevan
