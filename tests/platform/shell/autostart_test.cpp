/*
 * Checks that Autostart writes a desktop entry at the given path that starts the program with
 * --minimized, quoting a path that contains spaces and quotes, reports itself enabled while the
 * file exists, and removes it on disable; disabling with no entry already present also succeeds.
 */
#include "platform/shell/autostart.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace {

using platform::shell::Autostart;

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Autostart, AnEntryStartsTheProgramHiddenAndGoesAway) {
    test_support::TempDir dir;
    const Autostart autostart(dir / "autostart" / "com.vestrel.desktop", "/opt/my \"app\"/vestrel", "Vestrel");
    EXPECT_FALSE(autostart.is_enabled());
    EXPECT_TRUE(autostart.disable()) << "nothing to remove is no failure";

    ASSERT_TRUE(autostart.enable());
    EXPECT_TRUE(autostart.is_enabled());
    const std::string entry = read(dir / "autostart" / "com.vestrel.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\nName=Vestrel\n"), std::string::npos) << entry;
    // Inside the quoted Exec value each quote in the path becomes two backslashes and a quote.
    EXPECT_NE(entry.find("Exec=\"/opt/my \\\\\"app\\\\\"/vestrel\" --minimized\n"), std::string::npos) << entry;

    ASSERT_TRUE(autostart.disable());
    EXPECT_FALSE(autostart.is_enabled());
}

}  // namespace
