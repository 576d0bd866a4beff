#pragma once
// Which runs of a text occur inside any of given strings: a suffix automaton
// over the strings, walked one byte at a time, tells at every position the
// longest run ending there that is part of one of them. Built in time linear
// in the strings' total length; a walk costs amortized constant time a byte.
//
//   const std::vector<std::string> secrets{"hunter22-long"};
//   core::SubstringAutomaton pieces(secrets);
//   core::SubstringAutomaton::Walk walk;
//   for (char c : std::string_view("xx-long")) pieces.step(walk, c);
//   walk.length  // 5: "-long"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace core {

class SubstringAutomaton {
public:
    SubstringAutomaton() = default;
    explicit SubstringAutomaton(std::span<const std::string> strings);

    bool empty() const { return states_.size() <= 1; }

    // Where a walk stands: `length` bytes just read occur in one of the strings.
    struct Walk {
        std::uint32_t state = 0;
        std::size_t length = 0;
    };
    void step(Walk& walk, unsigned char byte) const;

private:
    // A symbol past every byte ends each string, so no run spans two of them.
    static constexpr std::uint16_t kEnd = 256;
    static constexpr std::uint32_t kNone = UINT32_MAX;

    struct State {
        std::uint32_t length = 0;
        std::uint32_t link = kNone;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> next;
    };

    std::uint32_t next(std::uint32_t state, std::uint16_t symbol) const;
    void set_next(std::uint32_t state, std::uint16_t symbol, std::uint32_t target);
    void extend(std::uint16_t symbol);

    std::vector<State> states_{State{}};
    // The root's moves, looked up on nearly every byte of a text unlike the strings.
    std::vector<std::uint32_t> root_next_ = std::vector<std::uint32_t>(kEnd + 1, kNone);
    std::uint32_t last_ = 0;
};

}  // namespace core
