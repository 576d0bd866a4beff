/*
 * Implements the host doubles: a log that splits each written line into its pieces and notes
 * overlapping writes, a string allocator that tracks every string it hands out until it is taken
 * back, and thread numbering.
 */
#include "support/recording_host.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace ostrevan::testing {

LogLine parseLogLine(LogLevel level, Text text) {
    // Thread and line start at 0 and the pieces start empty; only text is filled unless every
    // format check passes.
    LogLine line{level, text, 0, {}, {}, 0, {}};
    const Text prefix = u"Thread ";
    const auto firstComma = text.find(u", ");
    const auto secondComma = text.find(u", ", firstComma + 2);
    const auto thirdComma = text.find(u", ", secondComma + 2);
    const auto colon = text.find(u":\n", thirdComma + 2);
    if (text.rfind(prefix, 0) != 0 || colon == Text::npos || text.back() != u'\n') return line;
    // Each char16_t unit is narrowed into a std::string so that stoul and stoi can read the
    // digits.
    const std::string thread(text.begin() + prefix.size(), text.begin() + firstComma);
    const std::string number(text.begin() + thirdComma + 2, text.begin() + colon);
    line.thread = static_cast<std::uint32_t>(std::stoul(thread));
    line.source = text.substr(firstComma + 2, secondComma - firstComma - 2);
    line.function = text.substr(secondComma + 2, thirdComma - secondComma - 2);
    line.line = std::stoi(number);
    // Subtracting 3 leaves out the ":\n" after the line number and the final '\n'.
    line.message = text.substr(colon + 2, text.size() - colon - 3);
    return line;
}

void RecordingLog::write(LogLevel level, const char16_t* line) {
    // A previous count above zero means another write is still inside this call.
    if (writing_.fetch_add(1) > 0) overlapped_ = true;
    // A moment inside the call gives an unserialised writer the chance to overlap.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(parseLogLine(level, line));
    }
    writing_.fetch_sub(1);
}

std::vector<LogLine> RecordingLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<Text> RecordingLog::messages() const {
    std::vector<Text> messages;
    for (const LogLine& line : lines()) messages.push_back(line.message);
    return messages;
}

void RecordingLog::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

TrackingStrings::~TrackingStrings() {
    for (char16_t* string : live_) delete[] string;
}

char16_t* TrackingStrings::allocate(TextView text) {
    auto* string = new char16_t[text.size() + 1];
    text.copy(string, text.size());
    string[text.size()] = u'\0';
    std::lock_guard lock(mutex_);
    live_.insert(string);
    return string;
}

Text TrackingStrings::take(char16_t* string) {
    {
        std::lock_guard lock(mutex_);
        // erase finds nothing for a foreign string or one already taken, and the throw happens
        // before anything is freed.
        if (live_.erase(string) == 0) throw std::logic_error("not a string of this allocator");
    }
    Text text(string);
    delete[] string;
    return text;
}

std::size_t TrackingStrings::outstanding() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

std::uint32_t CountingThreadIds::current() {
    static std::atomic<std::uint32_t> next{1};
    // Initialised once per thread on its first call, taking the next number from the shared
    // atomic.
    thread_local const std::uint32_t id = next++;
    return id;
}

}  // namespace ostrevan::testing
