#pragma once
// Tests of what lives on once the process that started something is killed,
// however it is killed. Each "owner" is a death test of its own (this program
// run afresh, so its threads and runtime are its own): it starts what the test
// gives it and is then killed while it holds it. Owner and test share one
// folder: the test's own, which the owner finds in its environment. The
// owner's temporary folders (its home among them) are made inside it, so a
// killed owner leaves nothing elsewhere.
//
//   class Kept : public test_support::KilledOwner {};
//   TEST_F(Kept, X) {
//       owner_killed(SIGKILL, [&] { held = start_something_writing_in(shared()); });
//       EXPECT_FALSE(std::filesystem::exists(shared() / "late"));
//   }

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class KilledOwner : public ::testing::Test {
protected:
    KilledOwner();
    void SetUp() override;
    void TearDown() override;

    // Runs `start` in an owner, which is then killed by `signal` (without a
    // core file); what `start` keeps in the fixture lives until then.
    void owner_killed(int signal, const std::function<void()>& start);

    const std::filesystem::path& shared() const { return shared_; }

    // Waits for a file something writes in the shared folder.
    bool appears(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // The process id written in that file.
    pid_t pid_in(const std::string& name) const;

private:
    std::optional<TempDir> own_;  // the test's; none in an owner
    std::filesystem::path shared_;
    std::optional<ScopedEnv> env_;
};

}  // namespace test_support
