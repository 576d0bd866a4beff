/*
 * Implements OpenHold over a fanotify group that gets permission events for one file's opens. The
 * kernel keeps each opener blocked in open() until its event is answered. of creates and marks the
 * group. hold_open answers every event with allow except the first chosen one, whose descriptor it
 * keeps unanswered in held_. let_go answers that one and closes the group.
 */
#include "support/open_hold.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

core::Result<std::unique_ptr<OpenHold>> OpenHold::of(const std::filesystem::path& file) {
    // FAN_CLASS_CONTENT is a class that may receive permission events; the event descriptors it
    // hands out are opened read-only and close-on-exec.
    core::UniqueFd group(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC));
    if (!group) return core::fail(std::string("fanotify_init: ") + std::strerror(errno));
    if (::fanotify_mark(group.get(), FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, file.c_str()) != 0)
        return core::fail(file.string() + ": fanotify_mark: " + std::strerror(errno));
    return std::unique_ptr<OpenHold>(new OpenHold(std::move(group)));
}

OpenHold::~OpenHold() { let_go(); }

bool OpenHold::hold_open(const std::function<bool(pid_t)>& chosen, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Stops once an open is held, or once let_go has closed the group.
    while (group_ && !held_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{.fd = group_.get(), .events = POLLIN, .revents = 0};
        // A timeout or an interrupted poll loops back, and the deadline check then ends the wait.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t length = ::read(group_.get(), buffer, sizeof buffer);
        if (length <= 0) continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t rest = length; FAN_EVENT_OK(event, rest); event = FAN_EVENT_NEXT(event, rest)) {
            if (event->fd < 0) continue;
            if (!held_ && (event->mask & FAN_OPEN_PERM) != 0 && chosen(event->pid))
                held_ = core::UniqueFd(event->fd);
            else
                allow(event->fd);
        }
    }
    return static_cast<bool>(held_);
}

void OpenHold::let_go() {
    // Releasing before allow keeps held_ empty, so a second let_go or the destructor answers
    // nothing twice.
    if (held_) allow(held_.release());
    // Closing the group lets every open not yet answered go on, and ends the watch.
    group_.reset();
}

void OpenHold::allow(int event_fd) {
    const fanotify_response response{.fd = event_fd, .response = FAN_ALLOW};
    (void)!::write(group_.get(), &response, sizeof response);
    ::close(event_fd);
}

}  // namespace test_support
