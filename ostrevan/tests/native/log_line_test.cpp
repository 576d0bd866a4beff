/*
 * Checks how LogContext builds each line and hands it to the host, using RecordingLog and
 * CountingThreadIds in place of the real host and thread ids. It also checks the text helpers
 * pointerText and platformErrorText that the log messages use.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/failure.hpp"
#include "core/log_context.hpp"
#include "support/recording_host.hpp"

namespace ostrevan::testing {
namespace {

// A line reads "Thread N, <source>, <function>, <line>:\n<message>\n". The source path is relative
// and starts at the tests directory.
TEST(LogLine, JoinsThreadSourceFunctionLineAndMessage) {
    RecordingLog host;
    CountingThreadIds threads;
    LogContext log(host, threads);

    log.error(u"OcSpeechState::activate", u"Activating failed");
    // This counts on the log call sitting exactly one line above. Putting anything between the two
    // lines breaks the expected text.
    const int line = __LINE__ - 1;

    const auto lines = host.lines();
    ASSERT_EQ(lines.size(), 1u);
    const Text expected = u"Thread " + unsignedDecimal(threads.current()) +
                          u", tests/native/log_line_test.cpp, OcSpeechState::activate, " + signedDecimal(line) +
                          u":\nActivating failed\n";
    EXPECT_EQ(lines[0].text, expected);
    EXPECT_EQ(lines[0].level, LogLevel::Error);

    // An empty message still yields a line, with the Info level.
    log.info(u"speak", u"");
    EXPECT_EQ(host.lines().back().level, LogLevel::Info);
}

TEST(LogLine, LinesFromManyThreadsReachTheHostWholeAndOneAtATime) {
    RecordingLog host;
    CountingThreadIds threads;
    LogContext log(host, threads);
    // 6 writers × 40 lines gives the 240 lines the host must receive.
    constexpr int kThreads = 6;
    constexpr int kLinesEach = 40;

    std::vector<std::thread> writers;
    for (int writer = 0; writer < kThreads; ++writer) {
        writers.emplace_back([&, writer] {
            for (int i = 0; i < kLinesEach; ++i) log.info(u"speak", u"writer " + signedDecimal(writer));
        });
    }
    for (auto& thread : writers) thread.join();

    // overlapped() reports whether two writes reached the host at the same time. Line order across
    // writers is not checked.
    EXPECT_FALSE(host.overlapped());
    const auto lines = host.lines();
    ASSERT_EQ(lines.size(), std::size_t{kThreads * kLinesEach});
    for (const LogLine& line : lines) {
        ASSERT_EQ(line.function, u"speak") << std::string(line.text.begin(), line.text.end());
        // rfind with position 0 matches only a prefix, so this checks that each message starts
        // with "writer ".
        ASSERT_EQ(line.message.rfind(u"writer ", 0), 0u);
    }
}

TEST(LogLine, PointersHaveAsManyDigitsAsAPointer) {
    // Two hex digits per byte: 16 digits on a 64-bit build.
    const std::size_t width = sizeof(void*) * 2;
    const struct {
        std::uintptr_t value;
        Text digits;
    } cases[] = {
        {0, u""},
        {0xA1B2C0, u"A1B2C0"},
        {0xdeadbeef, u"DEADBEEF"},
    };
    // Digits are uppercase and left-padded with zeros. On a 64-bit build, 0xA1B2C0 becomes
    // "0000000000A1B2C0", and 0 becomes all zeros.
    for (const auto& [value, digits] : cases) {
        const Text expected = Text(width - digits.size(), u'0') + digits;
        EXPECT_EQ(pointerText(reinterpret_cast<const void*>(value)), expected);
    }
}

TEST(LogLine, PlatformErrorsShowTheirCodeSignedAndTheirText) {
    // The code is printed as a signed decimal, so 0x80070057 appears as -2147024809.
    EXPECT_EQ(platformErrorText({static_cast<std::int32_t>(0x80070057), u"The parameter is incorrect."}),
              u"Error -2147024809: The parameter is incorrect.");
    // An empty text still keeps the ": " after the code.
    EXPECT_EQ(platformErrorText({1, u""}), u"Error 1: ");
}

}  // namespace
}  // namespace ostrevan::testing
