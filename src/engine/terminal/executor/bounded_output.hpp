#pragma once
// What a process printed on one stream, kept within a bound however much it
// prints: the first bytes, the last bytes, and how many in between were dropped
// (a `cat` of a large file must not hold its whole output for the program's life).
//
//   BoundedOutput out(4, 4);
//   out.append("0123456789");
//   out.text();  // "0123\n[... 2 bytes of output dropped ...]\n6789"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::terminal::executor {

class BoundedOutput {
public:
    static constexpr std::size_t kHeadBytes = 128 * 1024;
    static constexpr std::size_t kTailBytes = 128 * 1024;

    explicit BoundedOutput(std::size_t head_bytes = kHeadBytes, std::size_t tail_bytes = kTailBytes)
        : head_bytes_(head_bytes), tail_bytes_(tail_bytes) {}

    // `text` is valid UTF-8; the kept parts start and end on character boundaries.
    void append(std::string_view text);

    // The whole output when nothing was dropped; else the head, a line saying
    // how many bytes were dropped, and the tail.
    std::string text() const;
    std::uint64_t dropped_bytes() const;

private:
    std::size_t head_bytes_;
    std::size_t tail_bytes_;
    std::string head_;
    bool head_full_ = false;
    std::string tail_;  // holds up to twice tail_bytes_ between trims
    std::uint64_t trimmed_ = 0;  // bytes taken off the front of the tail
};

}  // namespace engine::terminal::executor
