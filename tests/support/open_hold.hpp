#pragma once
// Holds another process inside its open() of one file until the test lets it
// go on, through the kernel's permission events (fanotify; needs
// CAP_SYS_ADMIN): a signal or a change made meanwhile lands at that moment of
// the opener's work, not somewhere near it.
//
//   auto hold = OpenHold::of(slot_file);            // an error where the kernel refuses
//   ASSERT_TRUE((*hold)->hold_open([&](pid_t opener) { return opener == tool; }, 30s));
//   ::kill(tool, SIGINT);                           // while the tool waits in its open()
//   (*hold)->let_go();

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace test_support {

class OpenHold {
public:
    // Watches the opens of `file`, which must exist.
    static core::Result<std::unique_ptr<OpenHold>> of(const std::filesystem::path& file);
    // Lets every open go on.
    ~OpenHold();
    OpenHold(const OpenHold&) = delete;
    OpenHold& operator=(const OpenHold&) = delete;

    // Lets the opens through until one by a process for which `chosen` holds,
    // which it holds (later opens wait with it); false when none came within `limit`.
    bool hold_open(const std::function<bool(pid_t opener)>& chosen, std::chrono::milliseconds limit);
    // Lets the held open, and every later one, go on.
    void let_go();

private:
    explicit OpenHold(core::UniqueFd group) : group_(std::move(group)) {}
    void allow(int event_fd);

    core::UniqueFd group_;
    core::UniqueFd held_;  // the held event's descriptor
};

}  // namespace test_support
