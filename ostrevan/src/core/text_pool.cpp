#include "core/text_pool.hpp"

namespace ostrevan {

const char16_t* TextPool::intern(Text text) {
    std::lock_guard lock(mutex_);
    // Elements of an unordered_set keep their address when the set grows.
    return texts_.insert(std::move(text)).first->c_str();
}

}  // namespace ostrevan
