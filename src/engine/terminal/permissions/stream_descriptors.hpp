#pragma once
// What each descriptor of one simple command refers to as its redirections
// apply, in order. Opening "/dev/stdout", "/dev/stderr" or "/dev/fd/N" opens
// again whatever descriptor N is at that point: the command's own output
// stream, or a file an earlier redirection of the same command put there
// ("1<notes.txt >/dev/fd/1" writes notes.txt).
//
//   StreamDescriptors fds;
//   fds.apply(redirection_1_from_notes, value);  // 1 is notes.txt
//   fds.reached_by("/dev/stdout");               // -> {File, "notes.txt"}

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

// A descriptor number as written ("2"), or none for anything else.
std::optional<int> descriptor_number(std::string_view text);

// The descriptor a path opens again ("/dev/stdout", "/dev/fd/3",
// "/proc/self/fd/3"), or none when it names no descriptor.
std::optional<int> descriptor_of_path(std::string_view path);

// Whether the redirection copies or closes another descriptor (">&2", "<&0", ">&-").
bool copies_descriptor(const Redirection& redirection, std::string_view target);

// The descriptors a redirection sets: the one written before it, else its operator's own.
std::vector<int> descriptors_set(const Redirection& redirection, bool copies);

struct DescriptorTarget {
    enum class Kind {
        NoFile,   // the command's own output streams or the null device
        File,     // a file the line named
        Unknown,  // a descriptor the line did not set, or a target that expands
    };
    Kind kind = Kind::Unknown;
    WordValue file;
};

class StreamDescriptors {
public:
    // Descriptors 1 and 2 start as the command's own output streams.
    StreamDescriptors();

    // What opening the target reaches: a stream target the descriptor it names.
    DescriptorTarget reached_by(const WordValue& target) const;

    // Applies the redirection, whose target has `value` (none when it expands).
    void apply(const Redirection& redirection, const std::optional<WordValue>& value);

private:
    DescriptorTarget at(int descriptor) const;

    std::map<int, DescriptorTarget> table_;
};

}  // namespace engine::terminal::permissions
