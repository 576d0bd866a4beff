// One table gives both names an application goes by: the one to launch and its
// process; either may be the name as written.
#include <string>

#include <gtest/gtest.h>

#include "window_details_collector/macos/macos_acting_engine/application_names.hpp"

namespace {

namespace acting = window_details_collector::macos::macos_acting_engine;

TEST(ApplicationNames, LaunchAndProcessNamesComeFromOneTable) {
    struct Case {
        std::string name;
        std::string application;
        std::string process;
    };
    for (const auto& c : {
             Case{"VS Code", "Visual Studio Code", "Code"},
             Case{"iterm", "iTerm", "iTerm2"},
             Case{"Calendar", "Calendar", "Calendar"},      // launch table only
             Case{"Brave Browser", "Brave Browser", "Brave Browser"},
             Case{"mozilla firefox", "mozilla firefox", "Firefox"},  // process table only
             Case{"Zoom.us", "Zoom.us", "zoom.us"},
             Case{" chrome", " chrome", " chrome"},  // matched whole
             Case{"Unknown App", "Unknown App", "Unknown App"},
         }) {
        EXPECT_EQ(acting::application_name_for(c.name), c.application) << c.name;
        EXPECT_EQ(acting::get_macos_process_name(c.name), c.process) << c.name;
    }
}

}  // namespace
