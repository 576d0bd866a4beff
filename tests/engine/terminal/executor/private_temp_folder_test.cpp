// A command's own temporary folder goes with everything in it, whatever the
// command did to the modes inside, and nothing a link inside leads to is
// touched. As an unprivileged user, whom the modes refuse.
#include "engine/terminal/executor/private_temp_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/terminal/as_unprivileged.hpp"
#include "engine/terminal/boundary_files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;
using terminal_test::boundary_snapshot;
using terminal_test::boundary_write;

TEST(PrivateTempFolder, GoesWhateverTheCommandDidToItsModes) {
    if (terminal_test::ran_as_unprivileged()) return;
    test_support::TempDir base;
    test_support::ScopedEnv tmpdir({{"TMPDIR", base.path().string()}});
    const auto outside = base.path() / "outside";
    boundary_write(outside / "keep.txt", "keep");
    ::chmod(outside.c_str(), 0500);
    const auto kept = boundary_snapshot(outside);
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        {"chmod 0 of itself", [](const fs::path& temp) { ::chmod(temp.c_str(), 0); }},
        {"chmod 500 of a subfolder", [](const fs::path& temp) { ::chmod((temp / "sub").c_str(), 0500); }},
        {"chmod 0 deep inside, and of itself",
         [](const fs::path& temp) {
             ::chmod((temp / "sub" / "deep").c_str(), 0);
             ::chmod((temp / "sub").c_str(), 0100);
             ::chmod(temp.c_str(), 0300);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto temp = PrivateTempFolder::make();
        ASSERT_TRUE(temp) << temp.error();
        const auto path = (*temp)->path();
        boundary_write(path / "sub" / "deep" / "file.txt", "x");
        boundary_write(path / "sub" / "file.txt", "x");
        fs::create_directory_symlink(outside, path / "sub" / "link");
        c.change(path);
        temp->reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
        EXPECT_EQ(boundary_snapshot(outside), kept) << "a link inside is not followed";
    }
}

// A tree deeper than the program may hold descriptors (the command made it
// folder by folder) goes all the same, with a few descriptors at a time.
TEST(PrivateTempFolder, GoesWhateverItsDepthWithFewDescriptors) {
    test_support::TempDir base;
    test_support::ScopedEnv tmpdir({{"TMPDIR", base.path().string()}});
    auto temp = PrivateTempFolder::make();
    ASSERT_TRUE(temp) << temp.error();
    const auto path = (*temp)->path();
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; depth < 5000 && folder >= 0; ++depth) {
        ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
        const int deeper = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(::openat(folder, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        if (depth % 1000 == 999) ::fchmod(folder, 0);
        ::close(folder);
        folder = deeper;
    }
    ASSERT_GE(folder, 0);
    ::close(folder);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    temp->reset();
    ::setrlimit(RLIMIT_NOFILE, &before);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
}

}  // namespace
}  // namespace engine::terminal::executor
