#include "platform/shell/current_shell.hpp"

#include <mutex>
#include <shared_mutex>

namespace platform::shell {
namespace {

struct Installed {
    std::shared_mutex mutex;
    Shell* shell = nullptr;
};

Installed& slot() {
    static Installed installed;
    return installed;
}

}  // namespace

void set_current(Shell* shell) {
    std::unique_lock lock(slot().mutex);
    slot().shell = shell;
}

Shell* installed() {
    std::shared_lock lock(slot().mutex);
    return slot().shell;
}

bool post_to_current(std::move_only_function<void(Shell&)> task) {
    std::shared_lock lock(slot().mutex);
    Shell* shell = slot().shell;
    if (!shell) return false;
    // The task runs on the shell's own loop, so the shell outlives it.
    shell->post([shell, task = std::move(task)]() mutable { task(*shell); });
    return true;
}

}  // namespace platform::shell
