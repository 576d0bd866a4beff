/*
 * Keeps a set of non-negative numbers as bits, number n at bit n % 64 of word n / 64, with word 0
 * in first_ and word k above it in more_[k-1]. Reads go through word(), which answers zero past
 * the stored words, and writes go through word_for(), which grows more_ first. Equal sets may
 * therefore store different counts of trailing zero words.
 */
#include "engine/terminal/permissions/state_set.hpp"

#include <algorithm>

namespace engine::terminal::permissions {

StateSet StateSet::of(std::size_t member) {
    StateSet set;
    set.insert(member);
    return set;
}

StateSet StateSet::range(std::size_t first, std::size_t end) {
    StateSet set;
    for (std::size_t at = first; at < end;) {
        const std::size_t bit = at % kBits;
        const std::size_t count = std::min(kBits - bit, end - at);
        // A full word is handled apart because shifting a 64-bit one by 64 is undefined. Example
        // range(60, 130): 4 bits at 60 in word 0, then all of word 1, then 2 bits in word 2.
        const std::uint64_t ones = count == kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        set.word_for(at / kBits) |= ones << bit;
        at += count;
    }
    return set;
}

std::uint64_t StateSet::word(std::size_t at) const {
    if (at == 0) return first_;
    // Words past the stored ones read as empty, so callers may ask for any word index.
    return at - 1 < more_.size() ? more_[at - 1] : 0;
}

std::uint64_t& StateSet::word_for(std::size_t at) {
    if (at == 0) return first_;
    // Growing to `at` words makes more_[at - 1] the requested word, with new words starting at
    // zero.
    if (more_.size() < at) more_.resize(at, 0);
    return more_[at - 1];
}

void StateSet::insert(std::size_t member) {
    word_for(member / kBits) |= std::uint64_t{1} << (member % kBits);
}

bool StateSet::contains(std::size_t member) const { return (word(member / kBits) >> (member % kBits)) & 1; }

bool StateSet::empty() const {
    return first_ == 0 && std::ranges::all_of(more_, [](std::uint64_t bits) { return bits == 0; });
}

std::size_t StateSet::size() const {
    std::size_t count = static_cast<std::size_t>(std::popcount(first_));
    for (const auto bits : more_) count += static_cast<std::size_t>(std::popcount(bits));
    return count;
}

StateSet& StateSet::operator|=(const StateSet& other) {
    for (std::size_t at = 0; at < other.words(); ++at)
        if (const auto bits = other.word(at)) word_for(at) |= bits;
    return *this;
}

StateSet StateSet::operator|(const StateSet& other) const {
    StateSet set = *this;
    return set |= other;
}

StateSet StateSet::operator&(const StateSet& other) const {
    StateSet set;
    set.first_ = first_ & other.first_;
    // Stops at the shorter vector, since words beyond it intersect to zero.
    set.more_.resize(std::min(more_.size(), other.more_.size()));
    for (std::size_t at = 0; at < set.more_.size(); ++at) set.more_[at] = more_[at] & other.more_[at];
    return set;
}

StateSet StateSet::without(const StateSet& other) const {
    StateSet set = *this;
    // Words of `other` past this set's length read as zero, so they remove nothing.
    for (std::size_t at = 0; at < set.words(); ++at) set.word_for(at) &= ~other.word(at);
    return set;
}

bool StateSet::operator==(const StateSet& other) const {
    // Compares up to the longer set, so trailing zero words never make two sets differ.
    for (std::size_t at = 0; at < std::max(words(), other.words()); ++at)
        if (word(at) != other.word(at)) return false;
    return true;
}

}  // namespace engine::terminal::permissions
