#pragma once
// A run's log file, opened as a run's start opens it, in a home folder of the
// object's own (HOME points there while the object lives).
//
//   test_support::TempRunLog run_log(7, "Sign in");
//   ASSERT_TRUE(run_log.opened());
//   ... a run ...; engine::automation_log::close_automation_log_file();
//   const std::string text = test_support::read_file(run_log.path());

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class TempRunLog {
public:
    TempRunLog(std::int64_t automation_id, std::string_view task);

    // Whether the log file could be opened; path() is empty when not.
    bool opened() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

private:
    TempDir home_;
    ScopedEnv env_;
    std::filesystem::path path_;
};

}  // namespace test_support
