// Terminal output cleaned for the model and the memories, and cut on character boundaries.
#include "engine/automation_agent_engine/terminal_output.hpp"

#include <gtest/gtest.h>

namespace engine::automation_agent_engine {
namespace {

// Each case pairs raw terminal text with the memory-cleaned form the function must return exactly.
TEST(TerminalOutput, CleaningForMemory) {
    struct Case {
        std::string input, cleaned;
    };
    // The cases cover progress lines superseded by a later one, colour escapes, a caret followed
    // by a capital letter versus other carets, a lone or unfinished escape, blank lines and outer
    // whitespace, a bare carriage return, and empty input.
    const Case cases[] = {
        {"Receiving objects:  45% (9/20)\r\nReceiving objects: 100% (20/20), done.\n",
         "Receiving objects: 100% (20/20), done."},
        {"\x1b[32mok\x1b[0m", "ok"},
        {"^Cstopped", "stopped"},
        {"a ^ b", "a ^ b"},
        {"end^", "end^"},
        {"^a lower", "^a lower"},
        {"\x1b(Bplain\x1b", "(Bplain"},
        {"\x1b[1", ""},
        {"  one  \n\n\t\ntwo\r\n", "one\ntwo"},
        {"Downloading 50%\nDownloading 100% done.K\nInstalling 3 packages",
         "Downloading 100% done.K\nInstalling 3 packages"},
        {"line with\rcarriage", "line withcarriage"},
        {"", ""},
    };
    // Streaming the input into the failure message identifies which case failed.
    for (const auto& c : cases) EXPECT_EQ(clean_terminal_output_for_memory(c.input), c.cleaned) << c.input;
}

}  // namespace
}  // namespace engine::automation_agent_engine
