/*
 * Builds a suffix automaton over every nonempty string, each followed by kEnd, then walks a text
 * through it one byte at a time. The root keeps its moves in a dense table and other states keep
 * short lists of pairs; next and set_next hide that split from extend and step. last_ carries over
 * from one string to the next, so the strings share one automaton.
 */
#include "core/substring_automaton.hpp"

#include <utility>

namespace core {

SubstringAutomaton::SubstringAutomaton(std::span<const std::string> strings) {
    for (const auto& text : strings) {
        // An empty string would add a lone kEnd state; skipping it keeps empty() true when every
        // string is empty.
        if (text.empty()) continue;
        for (const char c : text) extend(static_cast<unsigned char>(c));
        extend(kEnd);
    }
}

std::uint32_t SubstringAutomaton::next(std::uint32_t state, std::uint16_t symbol) const {
    // A state other than the root scans its few pairs and answers kNone when the symbol has no
    // move.
    if (state == 0) return root_next_[symbol];
    for (const auto& [s, target] : states_[state].next)
        if (s == symbol) return target;
    return kNone;
}

void SubstringAutomaton::set_next(std::uint32_t state, std::uint16_t symbol, std::uint32_t target) {
    if (state == 0) {
        root_next_[symbol] = target;
        return;
    }
    for (auto& [s, to] : states_[state].next)
        if (s == symbol) {
            to = target;
            return;
        }
    states_[state].next.emplace_back(symbol, target);
}

// The standard online construction over the strings joined by kEnd: one new
// state for the symbol, and a clone where an existing state would otherwise
// stand for runs of two lengths. A text never holds kEnd, so no walk crosses it.
void SubstringAutomaton::extend(std::uint16_t symbol) {
    const auto current = static_cast<std::uint32_t>(states_.size());
    State fresh;
    fresh.length = states_[last_].length + 1;
    states_.push_back(std::move(fresh));
    std::uint32_t p = last_;
    while (p != kNone && next(p, symbol) == kNone) {
        set_next(p, symbol, current);
        p = states_[p].link;
    }
    if (p == kNone) {
        states_[current].link = 0;
    } else if (const auto q = next(p, symbol); states_[p].length + 1 == states_[q].length) {
        states_[current].link = q;
    } else {
        const auto clone = static_cast<std::uint32_t>(states_.size());
        State copy = states_[q];
        copy.length = states_[p].length + 1;
        states_.push_back(std::move(copy));
        // Every move to q along p's suffix chain under this symbol is pointed at the clone, until
        // a move goes elsewhere.
        while (p != kNone && next(p, symbol) == q) {
            set_next(p, symbol, clone);
            p = states_[p].link;
        }
        states_[q].link = clone;
        states_[current].link = clone;
    }
    last_ = current;
}

void SubstringAutomaton::step(Walk& walk, unsigned char byte) const {
    std::uint32_t state = walk.state;
    std::size_t length = walk.length;
    while (true) {
        // On a miss the walk drops to the suffix link and shortens to that state's length: over
        // "abc", reading "abb" falls from "ab" to the root, then steps on "b" to length 1.
        if (const auto target = next(state, byte); target != kNone) {
            // The walk takes length + 1 rather than the target's length, since that state may also
            // stand for longer runs than were read.
            walk = {target, length + 1};
            return;
        }
        if (state == 0) {
            walk = {};
            return;
        }
        state = states_[state].link;
        length = states_[state].length;
    }
}

}  // namespace core
