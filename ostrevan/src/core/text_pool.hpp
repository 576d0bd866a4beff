#pragma once

#include <mutex>
#include <unordered_set>

#include "core/text.hpp"

namespace ostrevan {

// Keeps every distinct text it is given for as long as it lives, so that a pointer it
// returns stays valid however many threads ask. Meant for small, finite sets (voice ids
// and languages), not for arbitrary input.
class TextPool {
public:
    const char16_t* intern(Text text);

private:
    std::mutex mutex_;
    std::unordered_set<Text> texts_;
};

}  // namespace ostrevan
