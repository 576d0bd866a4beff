#pragma once
// A set of small numbers, kept as bits: the states a variable may be in
// (shell_values.hpp), each value it may hold one of them. The first 64 sit in
// place, so the usual few cost no allocation; more go in words beside them,
// so a set grows as far as the reading's budget pays for the values.
//
//   StateSet states = StateSet::of(2);
//   states.insert(70);
//   states.for_each([](std::size_t state) { ... });  // 2, then 70

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::terminal::permissions {

class StateSet {
public:
    StateSet() = default;
    static StateSet of(std::size_t member);
    // Every number from `first` up to before `end`.
    static StateSet range(std::size_t first, std::size_t end);

    void insert(std::size_t member);
    bool contains(std::size_t member) const;
    bool empty() const;
    std::size_t size() const;

    StateSet& operator|=(const StateSet& other);
    StateSet operator|(const StateSet& other) const;
    // Those also in `other`, and those not in it.
    StateSet operator&(const StateSet& other) const;
    StateSet without(const StateSet& other) const;
    bool operator==(const StateSet& other) const;

    // Each member, from the least up.
    template <class Visit>
    void for_each(Visit&& visit) const {
        for (std::size_t at = 0; at < words(); ++at)
            for (std::uint64_t bits = word(at); bits != 0; bits &= bits - 1)
                visit(at * kBits + static_cast<std::size_t>(std::countr_zero(bits)));
    }

private:
    static constexpr std::size_t kBits = 64;
    std::size_t words() const { return 1 + more_.size(); }
    std::uint64_t word(std::size_t at) const;
    std::uint64_t& word_for(std::size_t at);

    std::uint64_t first_ = 0;
    std::vector<std::uint64_t> more_;
};

}  // namespace engine::terminal::permissions
