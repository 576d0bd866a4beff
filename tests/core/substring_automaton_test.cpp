// The longest run ending at each byte that occurs in one of the strings, as a
// search of every suffix finds it, over random strings of a small alphabet
// (many repeats, so many clones of states).
#include "core/substring_automaton.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::size_t longest_suffix_inside(std::string_view read, const std::vector<std::string>& strings) {
    for (std::size_t length = read.size(); length > 0; --length) {
        const auto suffix = read.substr(read.size() - length);
        for (const auto& s : strings)
            if (s.find(suffix) != std::string::npos) return length;
    }
    return 0;
}

TEST(SubstringAutomaton, FindsTheLongestRunInsideAnyString) {
    std::mt19937 random(7);
    const auto drawn = [&](std::size_t length) {
        std::string out;
        for (std::size_t i = 0; i < length; ++i) out += "abc"[random() % 3];
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> strings;
        for (auto count = 1 + random() % 4; count-- > 0;) strings.push_back(drawn(random() % 12));
        const core::SubstringAutomaton automaton(strings);
        const std::string text = drawn(40) + "\n" + drawn(10);
        core::SubstringAutomaton::Walk walk;
        for (std::size_t i = 0; i < text.size(); ++i) {
            automaton.step(walk, static_cast<unsigned char>(text[i]));
            ASSERT_EQ(walk.length, longest_suffix_inside(std::string_view(text).substr(0, i + 1), strings))
                << "text " << text << " at " << i << ", strings " << ::testing::PrintToString(strings);
        }
    }
}

}  // namespace
