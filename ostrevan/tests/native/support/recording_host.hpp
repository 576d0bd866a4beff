#pragma once
// Doubles of the host: its log, its string allocator and thread ids.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/system.hpp"

namespace ostrevan::testing {

// One call of the host's log, split into the five pieces of a line.
struct LogLine {
    LogLevel level;
    Text text;
    std::uint32_t thread;
    Text source;
    Text function;
    int line;
    Text message;
};

// Splits "Thread {id}, {source}, {function}, {line}:\n{message}\n"; an unparsable text
// leaves every piece but `text` empty.
LogLine parseLogLine(LogLevel level, Text text);

class RecordingLog final : public HostLog {
public:
    void write(LogLevel level, const char16_t* line) override;

    std::vector<LogLine> lines() const;
    std::vector<Text> messages() const;
    // True when two calls were ever in progress at the same moment.
    bool overlapped() const { return overlapped_; }
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    std::atomic<int> writing_{0};
    std::atomic<bool> overlapped_{false};
};

// Hands out strings the test must give back, so that a missing or a foreign string shows.
class TrackingStrings final : public StringAllocator {
public:
    ~TrackingStrings() override;

    char16_t* allocate(TextView text) override;
    // The text of a string this allocator handed out, which it then frees.
    Text take(char16_t* string);
    std::size_t outstanding() const;

private:
    mutable std::mutex mutex_;
    std::set<char16_t*> live_;
};

// Numbers threads 1, 2, 3… in the order they first ask.
class CountingThreadIds final : public ThreadIds {
public:
    std::uint32_t current() override;
};

}  // namespace ostrevan::testing
