/*
 * Tests display_named, which reports whether DISPLAY or WAYLAND_DISPLAY names a display, and
 * open_window_shell, which loads a window module from an in-memory image. When the image cannot be
 * loaded, or loads but lacks the entry, open_window_shell returns nullptr and logs one line giving
 * the reason.
 */
#include "platform/shell/window_module.hpp"

#include <gtest/gtest.h>

#include "core/log.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace platform::shell {
namespace {

TEST(WindowModule, ADisplayIsNamedByANonEmptyVariable) {
    struct Case {
        std::optional<std::string> display;
        std::optional<std::string> wayland_display;
        bool named;
    };
    // An unset variable and an empty one both count as no display, and either variable being
    // non-empty is enough.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"", "", false},
        {":0", std::nullopt, true},
        {std::nullopt, "wayland-0", true},
        {"", "wayland-0", true},
    };
    for (const auto& c : cases) {
        // Each variable is set to the case's value, or unset when the value is nullopt, for this
        // iteration.
        test_support::ScopedEnv env({{"DISPLAY", c.display}, {"WAYLAND_DISPLAY", c.wayland_display}});
        EXPECT_EQ(display_named(), c.named) << c.display.value_or("(unset)") << " / "
                                            << c.wayland_display.value_or("(unset)");
    }
}

// A module that cannot give the shell leaves the start without a window, and
// the log says why in the loader's words.
TEST(WindowModule, AModuleThatCannotGiveTheShellIsLoggedAndGivesNone) {
    struct Case {
        const char* name;
        std::string image;
        const char* logged;
    };
    // The first image is plain text; the second is a real shared object from the test fixtures
    // that has no entry. Each expected message is only a prefix, because the loader's own reason
    // follows the colon.
    const Case cases[] = {
        {"not a module", "no ELF here", "The window module cannot be loaded, running without a window: "},
        {"no entry", test_support::read_file(test_support::build_dir() / "tests" / "fixtures" / "answer_module.so"),
         "The window module has no entry, running without a window: "},
    };
    const AssetTable pages({});
    const AppDescription app;
    for (const auto& c : cases) {
        // A fresh capture per case makes the count exactly the lines logged by this one attempt.
        test_support::LogCapture log(core::logger_for("Vestrel::platform::shell"));
        auto shell = open_window_shell(std::as_bytes(std::span(c.image)), AppFolders{}, app, pages);
        EXPECT_EQ(shell, nullptr) << c.name;
        ASSERT_EQ(log.lines().size(), 1u) << c.name;
        EXPECT_NE(log.lines()[0].find(c.logged), std::string::npos) << c.name << ": " << log.lines()[0];
    }
}

}  // namespace
}  // namespace platform::shell
