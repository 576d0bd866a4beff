#pragma once
// Whether a process the test did not start still runs, read from /proc: one
// that ended but was not reaped yet (a zombie) counts as ended.
//
//   EXPECT_TRUE(terminal_test::process_ends(pid));  // waits a while for it

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace terminal_test {

inline bool process_lives(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
           line[close + 2] != 'X';
}

// True once the process has ended, waiting up to ten seconds for it.
inline bool process_ends(int pid) {
    for (int i = 0; i < 200; ++i) {
        if (!process_lives(pid)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace terminal_test
