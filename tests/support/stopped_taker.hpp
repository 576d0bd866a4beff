#pragma once
// A slot taker in a process of its own that stops itself before system call
// number `stop_at` of its taking (core::ExclusiveSlot::Options), or just after
// the taking when that makes fewer calls, so that a test can take meanwhile and
// then end the taker there (SIGKILL) or let it go on. What it took it holds
// until it is ended.
//
//   test_support::StoppedTaker taker(
//       [&](const auto& options) { return test_support::answer_of(ExclusiveSlot::try_take(place, options)); }, 3);
//   ... take here, look ...
//   taker.end();   // or: const char answer = taker.resume();

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "core/exclusive_slot.hpp"
#include "core/result.hpp"

namespace test_support {

// What a taker says: it holds ('w'), another does ('b'), or the taking failed ('e').
// A slot (or slots taken together) it holds is kept for the life of the process.
template <class Held>
char answer_of(core::Result<std::optional<Held>> taken) {
    if (!taken) return 'e';
    if (!*taken) return 'b';
    static std::optional<Held> kept;
    kept = std::move(*taken);
    return 'w';
}

class StoppedTaker {
public:
    using Take = std::function<char(const core::ExclusiveSlot::Options&)>;

    StoppedTaker(const Take& take, int stop_at) {
        int told[2];
        if (::pipe(told) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(told[0]);
            bool stopped = false;
            const core::ExclusiveSlot::Options options{.before_call = [&](int call) {
                if (call != stop_at) return;
                stopped = true;
                (void)!::write(told[1], "s", 1);
                ::raise(SIGSTOP);
            }};
            const char answer = take(options);
            if (!stopped) {
                (void)!::write(told[1], &answer, 1);
                ::raise(SIGSTOP);
            }
            (void)!::write(told[1], &answer, 1);
            for (;;) ::pause();
        }
        ::close(told[1]);
        told_ = told[0];
        char first = 0;
        if (pid_ < 0 || ::read(told_, &first, 1) != 1) return;
        int status = 0;
        if (::waitpid(pid_, &status, WUNTRACED) != pid_ || !WIFSTOPPED(status)) return;
        within_ = first == 's';
        if (!within_) answer_ = first;
    }
    ~StoppedTaker() {
        end();
        if (told_ >= 0) ::close(told_);
    }
    StoppedTaker(const StoppedTaker&) = delete;
    StoppedTaker& operator=(const StoppedTaker&) = delete;

    pid_t pid() const { return pid_; }
    // Stopped before a call of its taking, rather than after it.
    bool stopped_within() const { return within_; }
    // What it got, once stopped after the taking.
    std::optional<char> answer() const { return answer_; }
    bool holds() const { return answer_ == 'w'; }

    // Lets it go on; what it got.
    char resume() {
        ::kill(pid_, SIGCONT);
        char answer = 0;
        if (::read(told_, &answer, 1) != 1) return 0;
        answer_ = answer;
        return answer;
    }
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        answer_.reset();
    }

private:
    pid_t pid_ = -1;
    int told_ = -1;
    bool within_ = false;
    std::optional<char> answer_;
};

}  // namespace test_support
