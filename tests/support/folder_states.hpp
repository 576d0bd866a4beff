#pragma once
// The owners and modes a data folder may have while processes look at it, for
// tests that change it under them: the user's own at each mode given, and, as
// root, another account's (user nobody) open to all, sticky or not.
//
//   for (const auto& state : test_support::folder_states({0700, 0755})) {
//       ASSERT_TRUE(test_support::give(folder, state));
//       ...
//   }

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace test_support {

struct FolderState {
    uid_t owner;
    mode_t mode;
};

inline std::ostream& operator<<(std::ostream& out, const FolderState& state) {
    const auto flags = out.flags();
    out << "uid " << state.owner << ", mode " << std::oct << state.mode;
    out.flags(flags);
    return out;
}

inline std::vector<FolderState> folder_states(std::initializer_list<mode_t> own_modes) {
    std::vector<FolderState> states;
    for (const mode_t mode : own_modes) states.push_back({::geteuid(), mode});
    if (::geteuid() == 0)
        for (const mode_t mode : {0777, 01777}) states.push_back({65534, static_cast<mode_t>(mode)});
    return states;
}

// False when the folder cannot be given that owner and mode.
inline bool give(const std::filesystem::path& folder, const FolderState& state) {
    return ::chown(folder.c_str(), state.owner, static_cast<gid_t>(-1)) == 0 &&
           ::chmod(folder.c_str(), state.mode) == 0;
}

}  // namespace test_support
