/*
 * Forks count children that block on one pipe until every write end closes, so they start taking
 * together. Each writes one answer byte to a second pipe and then pauses, keeping what it took,
 * until the parent kills them all.
 */
#include "support/takers_at_once.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace test_support {

std::string takers_at_once(int count, const std::function<char(int taker)>& take) {
    int go[2], told[2];
    if (::pipe(go) != 0) return std::string(count, '?');
    if (::pipe(told) != 0) {
        ::close(go[0]);
        ::close(go[1]);
        return std::string(count, '?');
    }
    std::vector<pid_t> takers;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            char byte;
            ::close(go[1]);
            // read returns 0 only at end of file, once every write end is closed; a child that
            // gets a byte or an error exits instead.
            if (::read(go[0], &byte, 1) != 0) ::_exit(3);  // all start when the pipe closes
            const char answer = take(i);
            (void)!::write(told[1], &answer, 1);
            ::pause();  // a winner holds until it is ended
            ::_exit(0);
        }
        if (pid > 0) takers.push_back(pid);
    }
    ::close(go[0]);
    ::close(told[1]);
    ::close(go[1]);
    // Reading stops at the first failed read, and the slots not filled stay '?'.
    std::string answers(count, '?');
    for (int i = 0; i < count; ++i)
        if (::read(told[0], &answers[i], 1) != 1) break;
    ::close(told[0]);
    for (pid_t pid : takers) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Sorted so the result does not depend on which child answered first.
    std::ranges::sort(answers);
    return answers;
}

}  // namespace test_support
