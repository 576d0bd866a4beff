#pragma once
// Whether a process ended: gone, or a zombie waiting for its new parent to reap it.

#include <sys/types.h>

namespace test_support {

// Polls for up to a second.
bool ends_soon(pid_t pid);

}  // namespace test_support
