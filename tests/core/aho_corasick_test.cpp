// The automaton the mask walks: after each byte it stands at the longest run of
// the last bytes read that begins one of its strings, and a state's fallback is
// the next shorter such run.

#include "core/aho_corasick.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(AhoCorasick, StandsAtTheLongestBeginningOfAStringJustRead) {
    core::AhoCorasick automaton;
    const auto hunter = automaton.add("hunter22");
    const auto hunt = automaton.add("hunt");
    automaton.add("terse");
    automaton.link();
    const auto walk = [&](std::string_view text) {
        auto state = core::AhoCorasick::kStart;
        for (const char c : text) state = automaton.step(state, static_cast<unsigned char>(c));
        return state;
    };
    const struct {
        std::string text;
        std::uint32_t depth;
    } cases[] = {
        {"", 0},       {"xyz", 0},      {"xxhun", 3},     {"hunhunte", 5},
        {"hunter", 6}, {"xhunter2", 7}, {"hunter22x", 0}, {"huntters", 4},  // "ters" begins "terse"
    };
    for (const auto& c : cases) EXPECT_EQ(automaton.depth(walk(c.text)), c.depth) << c.text;
    EXPECT_EQ(walk("xhunter22"), hunter);
    EXPECT_EQ(walk("hunt"), hunt);
    // "hunte" falls back to "te", the longest shorter run that begins a string.
    EXPECT_EQ(automaton.depth(automaton.fallback(walk("hunte"))), 2u);
    std::uint32_t depth = 0;
    for (const auto state : automaton.by_depth()) {
        EXPECT_GE(automaton.depth(state), depth);
        depth = automaton.depth(state);
        EXPECT_LT(automaton.depth(automaton.fallback(state)), automaton.depth(state));
    }
    EXPECT_EQ(automaton.by_depth().size() + 1, automaton.size());
}

}  // namespace
