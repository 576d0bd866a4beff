#pragma once
// Files for tests of the workspace boundary: a whole folder's state to compare
// before and after, a file written with its folders, and a set-up program run.
//
//   const auto before = boundary_snapshot(victim);
//   ...
//   EXPECT_EQ(boundary_snapshot(victim), before) << "the victim folder changed";

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/process.hpp"
#include "support/temp_dir.hpp"

namespace terminal_test {

// Everything under a folder: each path with its kind, mode and content.
inline std::map<std::string, std::string> boundary_snapshot(const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string state = std::to_string(st.st_mode);
        if (entry.is_symlink())
            state += " -> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            state += " " + test_support::read_file(entry.path());
        found[entry.path().lexically_relative(folder).string()] = state;
    }
    return found;
}

inline void boundary_write(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

// Runs a set-up program in `folder`; the test stops when it fails.
inline void boundary_run(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    auto ran = core::process::run(argv, {.working_dir = folder.string(), .timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << argv.front() << ": " << ran->stderr_text;
}

}  // namespace terminal_test
