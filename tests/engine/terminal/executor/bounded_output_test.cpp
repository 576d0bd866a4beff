// A process's output kept as a bounded head and tail, and the registry that
// keeps it so for a process that prints far more than that.
#include "engine/terminal/executor/bounded_output.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <span>

#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "engine/terminal/executor/process_registry.hpp"

namespace engine::terminal::executor {
namespace {

TEST(BoundedOutput, KeepsTheHeadAndTheTailAndCountsWhatWentBetween) {
    struct Case {
        std::vector<std::string> pieces;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{"0123", "4567"}, "01234567"},
        {{"012345678"}, "0123\n[... 1 bytes of output dropped ...]\n5678"},
        {{"0123456789"}, "0123\n[... 2 bytes of output dropped ...]\n6789"},
        {{"01", "23", "45", "67", "89", "ab"}, "0123\n[... 4 bytes of output dropped ...]\n89ab"},
        // Characters are kept whole: "é" is two bytes and never split.
        {{"abc\xC3\xA9", "xyz\xC3\xA9q"}, "abc\n[... 4 bytes of output dropped ...]\nz\xC3\xA9q"},
        {{"abcd", "wxy\xC3\xA9\xC3\xA9q"}, "abcd\n[... 5 bytes of output dropped ...]\n\xC3\xA9q"},
    };
    for (const auto& c : cases) {
        BoundedOutput output(4, 4);
        for (const auto& piece : c.pieces) output.append(piece);
        EXPECT_EQ(output.text(), c.text) << ::testing::PrintToString(c.pieces);
    }
}

// A typed secret printed across the dropped middle leaves no piece of itself on
// either side of the line that says what was dropped.
TEST(BoundedOutput, KeepsNoPieceOfATypedSecretItDroppedTheMiddleOf) {
    const std::string token = "tok-83jd92kd-drop-83jd92kd";
    core::typed_secrets::remember(std::span(&token, 1));
    BoundedOutput output(16, 12);
    output.append("out: " + token + " end");
    EXPECT_EQ(output.text(), "out: " + core::secure_text_mask(11) +
                                 "\n[... 7 bytes of output dropped ...]\n" + core::secure_text_mask(8) +
                                 " end");
    core::typed_secrets::forget_all();
}

TEST(BoundedOutput, AHundredMegabytesOfOutputKeepTheRegistryRecordSmall) {
    ProcessRegistry registry;
    registry.insert(ProcessState{.id = "p1", .command = "cat big"}, nullptr);
    const std::string chunk(64 * 1024, 'x');
    const std::uint64_t total = 100ull << 20;
    registry.append("p1", Stream::Stdout, "first line\n");
    for (std::uint64_t sent = 0; sent < total; sent += chunk.size()) registry.append("p1", Stream::Stdout, chunk);
    registry.append("p1", Stream::Stdout, "last line\n");

    const auto record = registry.get("p1");
    ASSERT_TRUE(record.has_value());
    const std::string& text = record->stdout_text;
    EXPECT_LT(text.size(), BoundedOutput::kHeadBytes + BoundedOutput::kTailBytes + 100);
    EXPECT_TRUE(text.starts_with("first line\nxxx"));
    EXPECT_TRUE(text.ends_with("xxx" "last line\n"));
    const std::uint64_t kept = BoundedOutput::kHeadBytes + BoundedOutput::kTailBytes;
    const std::uint64_t dropped = 11 + total + 10 - kept;
    EXPECT_NE(text.find(fmt::format("\n[... {} bytes of output dropped ...]\n", dropped)), std::string::npos);
    EXPECT_EQ(record->stderr_text, "");
}

}  // namespace
}  // namespace engine::terminal::executor
