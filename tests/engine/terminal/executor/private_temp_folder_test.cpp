// A command's own temporary folder goes with everything in it, whatever the
// command did to the modes inside, and nothing a link inside leads to is
// touched. As an unprivileged user, whom the modes refuse.
#include "engine/terminal/executor/private_temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace engine::terminal::executor
