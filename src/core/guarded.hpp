#pragma once
// A value behind its own mutex: the shape of the process-wide state that entry
// points, commands and runs share. Lock the mutex only to read, copy or replace
// the value, never across a wait, a model call or a network call.
//
//   auto& id = CURRENT_EXECUTION_RUN_ID();
//   std::lock_guard lock(id.mutex);
//   if (id.value) ...

#include <mutex>

namespace core {

template <class T>
struct Guarded {
    std::mutex mutex;
    T value{};
};

}  // namespace core
