#include "startup/early_signals.hpp"

#include <signal.h>

#include <atomic>

namespace startup {
namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> noted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void note(int) { noted.store(true); }

}  // namespace

void note_exit_signals_until_the_loop_listens() {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    // What the signal interrupts (the login shell's read, say) goes on.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool exit_signal_noted() { return noted.load(); }

}  // namespace startup
