/*
 * Tests core::init_logging, core::logger_for and core::escape_for_log. A logger fetched before
 * init_logging still writes to the file opened later, and fetching the same name twice returns the
 * same logger. Each line holds the level word, the logger name and "] " before the message, and
 * debug is not written at the default threshold. Outside text is escaped so it cannot start a line
 * of its own. The log file and every rotated file have mode 0600.
 */
#include "core/log.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/log_escape.hpp"

#include "support/temp_dir.hpp"

namespace {

TEST(Logging, NamedLoggersWriteTheirModulePathToAPrivateFile) {
    // Created before the file exists: it must still reach the file.
    auto early = core::logger_for("Vestrel::core::log_test_early");
    test_support::TempDir dir;
    core::init_logging(dir.path() / "logs");
    early->warn("early logger");

    auto bot = core::logger_for("Vestrel::engine::discord_bot");
    // A second fetch by the same name returns the same logger object.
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
    // Masking with 0777 keeps only the permission bits, without the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST(Logging, OutsideTextCannotForgeALineOfItsOwn) {
    const std::pair<std::string, std::string> cases[] = {
        {"ping", "ping"},
        {"a\nb\r\nc", "a\\nb\\r\\nc"},
        {"tab\tstays", "tab\tstays"},
        {std::string("nul\0bell\x07del\x7f", 16), "nul\\x00bell\\x07del\\x7f"},
        {"nel\xC2\x85ls\xE2\x80\xA8ps\xE2\x80\xA9", "nel\\u{85}ls\\u{2028}ps\\u{2029}"},
        {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"},
    };
    for (const auto& [text, escaped] : cases) EXPECT_EQ(core::escape_for_log(text), escaped) << text;

    test_support::TempDir dir;
    core::init_logging(dir.path());
    auto bridge = core::logger_for("Vestrel::engine::remote_bridge");
    // The argument holds a newline followed by a header in this log's own format, as a forged
    // second line.
    bridge->warn("[RemoteBridge] Unknown command type: {}",
                 "ping\n[2026-01-01T00:00:00.000000+00:00 info Vestrel::engine::remote_bridge] paired");
    bridge->flush();
    const auto text = test_support::read_file(dir.path() / "vestrel.log");
    EXPECT_EQ(text.find("\n[2026-01-01"), std::string::npos) << text;
    // The forged header stays on the same line as the warning, after an escaped \n.
    EXPECT_NE(text.find("Unknown command type: ping\\n[2026-01-01T00:00:00.000000+00:00 info"), std::string::npos)
        << text;
}

TEST(Logging, TheFileIsRotatedAndEveryFileOfTheRotationIsPrivate) {
    test_support::TempDir dir;
    const core::LogRotation rotation{.file_bytes = 4096, .older_files = 3};
    core::init_logging(dir.path(), "vestrel.log", rotation);
    auto log = core::logger_for("Vestrel::core::log_test_rotation");
    const std::string line(100, 'x');
    // Each line is more than 100 bytes once its prefix is added, so 400 lines exceed the 16 KiB
    // four files can hold and force many rotations.
    for (int i = 0; i < 400; ++i) log->info("{}", line);  // ten times the four files
    log->flush();

    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_LE(entry.file_size(), rotation.file_bytes) << entry.path();
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600) << entry.path();
    }
    // Rotation never keeps more than three older files next to the current one.
    EXPECT_EQ(files, 4u) << "the file and three older ones";
    core::init_logging(dir.path());  // later tests in this program stay far from a rotation
}

}  // namespace
