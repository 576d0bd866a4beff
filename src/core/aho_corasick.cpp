/*
 * Builds the automaton's trie and fallback links and walks it. States are indices into states_;
 * the start keeps a 256-entry move table while other states keep small lists of children.
 */
#include "core/aho_corasick.hpp"

#include <deque>

namespace core {

// kStart doubles as "no move": the start is never anyone's child, so kStart from a non-start state
// means no child exists.
AhoCorasick::State AhoCorasick::child(State state, unsigned char byte) const {
    if (state == kStart) return start_next_[byte];
    for (const auto& [c, next] : states_[state].children)
        if (c == byte) return next;
    return kStart;
}

// Strings sharing a prefix share its states; adding the same string twice returns the same state,
// and the empty string returns kStart.
AhoCorasick::State AhoCorasick::add(std::string_view text) {
    State state = kStart;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        State next = child(state, c);
        if (next == kStart) {
            next = static_cast<State>(states_.size());
            states_.push_back(Node{.depth = states_[state].depth + 1});
            if (state == kStart)
                start_next_[c] = next;
            else
                states_[state].children.emplace_back(c, next);
        }
        state = next;
    }
    return state;
}

AhoCorasick::State AhoCorasick::step(State state, unsigned char byte) const {
    while (true) {
        if (const auto next = child(state, byte); next != kStart || state == kStart) return next;
        state = states_[state].fallback;
    }
}

// Breadth first, so a state's fallback is complete before its children's.
void AhoCorasick::link() {
    by_depth_.clear();
    by_depth_.reserve(states_.size());
    std::deque<State> queue;
    for (const auto next : start_next_)
        if (next != kStart) queue.push_back(next);
    while (!queue.empty()) {
        const auto state = queue.front();
        queue.pop_front();
        by_depth_.push_back(state);
        for (const auto& [c, next] : states_[state].children) {
            // With "he" and "she" added, the fallback of "sh" is step(start, 'h'), the "h" state;
            // then the fallback of "she" is step("h", 'e'), the "he" state.
            states_[next].fallback = step(states_[state].fallback, c);
            queue.push_back(next);
        }
    }
}

}  // namespace core
