#pragma once
// What the library needs from the system around it, each behind a small interface:
// the Windows build passes the thread pool, the host's log, OLE strings and Windows
// thread ids; tests pass doubles.

#include <cstdint>
#include <functional>

#include "core/text.hpp"

namespace ostrevan {

// Runs work on some worker thread, never the caller's. Throws PlatformError when the
// work cannot be queued.
class WorkQueue {
public:
    virtual ~WorkQueue() = default;
    virtual void submit(std::function<void()> work) = 0;
};

enum class LogLevel : std::int32_t { Info = 20, Error = 40 };

// The host's logging function: one call per complete line, text valid only during the call.
class HostLog {
public:
    virtual ~HostLog() = default;
    virtual void write(LogLevel level, const char16_t* line) = 0;
};

// Strings handed to the host, which frees them with its string allocator (BSTRs).
class StringAllocator {
public:
    virtual ~StringAllocator() = default;
    virtual char16_t* allocate(TextView text) = 0;
};

class ThreadIds {
public:
    virtual ~ThreadIds() = default;
    virtual std::uint32_t current() = 0;
};

struct System {
    WorkQueue& queue;
    HostLog& log;
    StringAllocator& strings;
    ThreadIds& threads;
};

}  // namespace ostrevan
