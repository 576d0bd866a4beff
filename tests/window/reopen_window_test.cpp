// Starting the program again brings its window back, on a display where no
// tray host shows the tray icon (a bare X server, as a desktop without a tray).

#include <functional>
#include <string>

#include "core/process.hpp"
#include "desktop_window.hpp"
#include "support/test_paths.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

// Starts the program once more with the running one's folders; what it printed and its exit code.
core::process::Output start_again(const test_support::RunningProgram& program) {
    const auto vestrel = (test_support::build_dir() / "src" / "vestrel").string();
    auto out = core::process::run({vestrel}, {.extra_env = program.environment(), .timeout = 30s});
    EXPECT_TRUE(out.has_value()) << out.error();
    return out.value_or(core::process::Output{});
}

TEST_F(ProgramTest, StartingAgainShowsTheWindowHiddenAtStartOrClosed) {
    start({}, {"--minimized"});
    EXPECT_FALSE(main_window_viewable());
    // Nothing shows the tray icon here: the log says how to get the window back.
    EXPECT_TRUE(eventually([&] { return program->output().find("No tray host found") != std::string::npos; }))
        << program->output();
    EXPECT_NE(program->output().find("start Vestrel again to show it"), std::string::npos);

    const struct {
        std::string name;
        std::function<void()> hide;
    } rounds[] = {
        {"hidden by --minimized", [] {}},
        {"closed with the window manager's close request",
         [] {
             ASSERT_TRUE(close_main_window());
             ASSERT_TRUE(eventually([] { return !main_window_viewable(); })) << "the close did not hide the window";
         }},
    };
    for (const auto& round : rounds) {
        round.hide();
        const auto again = start_again(*program);
        EXPECT_EQ(again.exit_code, 1) << round.name;
        EXPECT_EQ(again.stderr_text, "Error: Another instance is already running\n") << round.name;
        EXPECT_TRUE(eventually([] { return main_window_viewable(); })) << round.name << "\n" << program->output();
        // The same program, its page still there.
        EXPECT_TRUE(front_end_ready()) << round.name;
    }
    stop();
}

}  // namespace
}  // namespace window_test
