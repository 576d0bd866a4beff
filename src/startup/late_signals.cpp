#include "startup/late_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

#include "startup/module_log.hpp"
#include "startup/orderly_exit.hpp"

namespace startup {
namespace {

// The handler may only write: the exit itself (a lock, a log flush) runs on
// a thread that waits for that write.
int signal_pipe_write = -1;

// Never destroyed: the process's teardown must not take it from under the
// thread that ends the exit early.
std::mutex& early_end_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
bool exit_finishes = false;  // guarded by early_end_mutex()

void wake_the_exit(int) {
    const int saved = errno;
    const char byte = 1;
    (void)::write(signal_pipe_write, &byte, 1);
    errno = saved;
}

}  // namespace

void end_at_once_on_exit_signals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        log()->warn("Cannot watch for exit signals during the exit: {}", std::generic_category().message(errno));
        return;
    }
    signal_pipe_write = ends[1];
    // The handler first: until it is in place a signal still has its default action.
    struct sigaction action {};
    action.sa_handler = wake_the_exit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    std::thread([read_end = ends[0]] {
        char byte = 0;
        ssize_t got = 0;
        do got = ::read(read_end, &byte, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1) return;
        std::lock_guard lock(early_end_mutex());
        if (exit_finishes) return;
        log()->warn("Exit signal during the exit; exiting now");
        exit_now(0);
    }).detach();
}

void let_the_exit_finish() {
    std::lock_guard lock(early_end_mutex());
    exit_finishes = true;
}

}  // namespace startup
