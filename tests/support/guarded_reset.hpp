#pragma once
// Puts one process-wide guarded value back to its initial value.

#include <mutex>

#include "core/guarded.hpp"

namespace test_support {

template <class T>
void reset(core::Guarded<T>& global) {
    std::lock_guard lock(global.mutex);
    global.value = T{};
}

}  // namespace test_support
