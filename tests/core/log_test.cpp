#include "core/log.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace {

TEST(Logging, NamedLoggersWriteTheirModulePathToAPrivateFile) {
    // Created before the file exists: it must still reach the file.
    auto early = core::logger_for("Vestrel::core::log_test_early");
    test_support::TempDir dir;
    core::init_logging(dir.path() / "logs");
    early->warn("early logger");

    auto bot = core::logger_for("Vestrel::engine::discord_bot");
    EXPECT_EQ(core::logger_for("Vestrel::engine::discord_bot"), bot);
    bot->info("[DiscordBot] connected");
    bot->debug("below the threshold");
    bot->flush();

    const auto path = dir.path() / "logs" / "vestrel.log";
    auto text = test_support::read_file(path);
    EXPECT_NE(text.find(" warning Vestrel::core::log_test_early] early logger\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" info Vestrel::engine::discord_bot] [DiscordBot] connected\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("below the threshold"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

}  // namespace
