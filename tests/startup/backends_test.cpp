// The backends start-up chooses from the environment.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "startup/backends.hpp"
#include "support/scoped_env.hpp"
#include "support/test_paths.hpp"

namespace {

// Path of the desktop suite's fixture folder, built once for all the cases.
const std::string kDesktopFixtures = (test_support::suite_dir("desktop") / "fixtures").string();

TEST(Backends, TheEnvironmentNamesTheDesktopFixture) {
    struct Case {
        std::optional<std::string> variable;
        bool browser_in_front;
    };
    // Only a variable naming an existing fixture gives a browser in front; unset, empty, or a
    // missing file give no front application.
    for (const auto& c : std::vector<Case>{
             {kDesktopFixtures + "/browser.json", true},
             {std::nullopt, false},
             {std::string(), false},
             {kDesktopFixtures + "/missing.json", false},
         }) {
        // A nullopt case leaves the variable unset.
        test_support::ScopedEnv env({{"VESTREL_SIM_DESKTOP", c.variable}});
        auto desktop = startup::desktop_from_environment();
        // desktop is used without a check, so every case expects a desktop even when no fixture
        // loads.
        auto front = desktop->front_application();
        EXPECT_EQ(front.has_value(), c.browser_in_front) << c.variable.value_or("(unset)");
        if (front) {
            EXPECT_EQ(front->name, "Browser");
        }
    }
}

}  // namespace
