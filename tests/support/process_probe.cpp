/*
 * Reads the state field of /proc/<pid>/stat every 10 ms, up to 100 times. A file that cannot be
 * opened or read counts as ended, as does state Z.
 */
#include "support/process_probe.hpp"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace test_support {

bool ends_soon(pid_t pid) {
    auto dead = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, name, state;
        return !(stat >> number >> name >> state) || state == "Z";
    };
    for (int i = 0; i < 100; ++i) {
        if (dead()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace test_support
