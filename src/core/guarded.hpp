#pragma once
// A value behind its own mutex: the shape of the process-wide state that entry
// points, commands and runs share. Lock the mutex only to read, copy or replace
// the value, never across a wait, a model call or a network call.
//
//   auto& id = CURRENT_EXECUTION_RUN_ID();
//   std::lock_guard lock(id.mutex);
//   if (id.value) ...

#include <mutex>
#include <utility>

namespace core {

template <class T>
struct Guarded {
    std::mutex mutex;
    T value{};
};

// Replaces the value under its lock.
template <class T, class V>
void store(Guarded<T>& held, V&& value) {
    std::lock_guard lock(held.mutex);
    held.value = std::forward<V>(value);
}

// A copy of the value, taken under its lock.
template <class T>
T copy_of(Guarded<T>& held) {
    std::lock_guard lock(held.mutex);
    return held.value;
}

}  // namespace core
