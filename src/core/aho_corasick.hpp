#pragma once
// Where any of given strings begins or ends in a text, in one walk (the
// Aho-Corasick automaton): after each byte read, the walk stands at the longest
// run of the last bytes read that begins one of the strings, and `depth` is its
// length. Built in time linear in the strings' total length; a walk costs
// amortised constant time a byte.
//
//   core::AhoCorasick automaton;
//   const auto end = automaton.add("hunter22");
//   automaton.link();
//   auto state = core::AhoCorasick::kStart;
//   for (char c : std::string_view("xxhunt")) state = automaton.step(state, c);
//   automaton.depth(state)  // 4: "hunt"
//   // reading on to "hunter22" reaches `end`

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace core {

class AhoCorasick {
public:
    using State = std::uint32_t;
    static constexpr State kStart = 0;

    // Adds a string; returns the state a walk reaches at its last byte. Every
    // string is added before link().
    State add(std::string_view text);
    // Makes the automaton ready to walk.
    void link();

    State step(State state, unsigned char byte) const;
    std::uint32_t depth(State state) const { return states_[state].depth; }
    // The state of the longest proper suffix of `state`'s run that is a state too.
    State fallback(State state) const { return states_[state].fallback; }
    // Every state after the start, shallower ones first: a state's fallback
    // comes before it, so what a state ends can be passed on in this order.
    const std::vector<State>& by_depth() const { return by_depth_; }
    std::size_t size() const { return states_.size(); }
    bool empty() const { return states_.size() <= 1; }

private:
    struct Node {
        std::vector<std::pair<unsigned char, State>> children;
        State fallback = kStart;
        std::uint32_t depth = 0;
    };
    State child(State state, unsigned char byte) const;

    std::vector<Node> states_{Node{}};
    // The start's moves, looked up on nearly every byte of a text unlike the strings.
    std::vector<State> start_next_ = std::vector<State>(256, kStart);
    std::vector<State> by_depth_;
};

}  // namespace core
