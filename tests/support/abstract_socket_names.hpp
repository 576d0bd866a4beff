#pragma once
// Abstract UNIX socket names, which have no owner: any local account can bind
// one first. For tests that bind, as another user or from inside the boundary,
// every such name a process of ours could be using.
//
//   const auto before = test_support::abstract_socket_names();
//   ... hold something ...
//   const auto names = test_support::abstract_socket_names_since(before);

#include <fmt/format.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace test_support {

// The abstract names bound on this machine, as /proc/net/unix shows them (without the leading "@").
inline std::set<std::string> abstract_socket_names() {
    std::set<std::string> names;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        const auto at = line.find(" @");
        if (at != std::string::npos) names.insert(line.substr(at + 2));
    }
    return names;
}

// The abstract names bound now that were not in `before`.
inline std::set<std::string> abstract_socket_names_since(const std::set<std::string>& before) {
    std::set<std::string> names;
    for (const auto& name : abstract_socket_names())
        if (!before.contains(name)) names.insert(name);
    return names;
}

// The name a slot of the user's id and a digest of the lock file's path would
// have as an abstract name (as the slots once were).
inline std::string abstract_slot_name(const std::filesystem::path& lock) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : (std::filesystem::weakly_canonical(lock.parent_path()) / lock.filename()).string())
        hash = (hash ^ c) * 0x100000001b3ULL;
    return fmt::format("vestrel-slot/{}/{:016x}", ::geteuid(), hash);
}

}  // namespace test_support
