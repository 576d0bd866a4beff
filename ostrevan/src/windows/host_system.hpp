#pragma once
// The system around the DLL: the Windows thread pool, the host's logging function
// (logMessage of Pellimar.dll), OLE Automation strings and Windows thread ids.

#include "core/system.hpp"

namespace ostrevan::windows {

class ThreadPoolQueue final : public WorkQueue {
public:
    void submit(std::function<void()> work) override;
};

class PellimarLog final : public HostLog {
public:
    void write(LogLevel level, const char16_t* line) override;
};

class OleStrings final : public StringAllocator {
public:
    char16_t* allocate(TextView text) override;
};

class WindowsThreadIds final : public ThreadIds {
public:
    std::uint32_t current() override;
};

struct HostSystem {
    ThreadPoolQueue queue;
    PellimarLog log;
    OleStrings strings;
    WindowsThreadIds threads;
    System system{queue, log, strings, threads};
};

}  // namespace ostrevan::windows
