/*
 * Turns a chmod mode word into the permission bits it grants, starting from a file with no bits
 * set. permission_bits picks octal or symbolic form; a symbolic word is cut at commas into clauses
 * that apply_clause applies in order to one shared value, so a later clause or a copy letter
 * ("g=u") sees what earlier ones set. Set-id and sticky bits are dropped from both forms.
 */
#include "engine/terminal/permissions/file_mode.hpp"

#include <algorithm>

namespace engine::terminal::permissions {
namespace {

constexpr unsigned kPermissionBits = 0777;
constexpr unsigned kAllModeBits = 07777;

unsigned who_bits(char who) {
    switch (who) {
        case 'u': return 0700;
        case 'g': return 0070;
        case 'o': return 0007;
        default: return kPermissionBits;  // 'a'
    }
}

// 'X' counts as 'x' so the result is at least what the mode grants; 's' and 't' are accepted but
// add nothing.
unsigned permission_of(char letter) {
    switch (letter) {
        case 'r': return 0444;
        case 'w': return 0222;
        case 'x':
        case 'X': return 0111;
        default: return 0;  // 's', 't': not permission bits
    }
}

// "u", "g" or "o" after an operator: that class's bits so far, for every class.
unsigned copied_bits(char from, unsigned bits) {
    // Copies one class's three bits into all three, e.g. bits 0700 with 'u' gives 7 * 0111 = 0777,
    // later masked to the clause's classes.
    const int shift = from == 'u' ? 6 : from == 'g' ? 3 : 0;
    return ((bits >> shift) & 7u) * 0111;
}

std::optional<unsigned> octal_bits(std::string_view mode) {
    const auto significant = mode.find_first_not_of('0');
    const auto digits = significant == std::string_view::npos ? std::string_view{} : mode.substr(significant);
    // Leading zeros do not count, so "00755" passes; five significant digits are no mode.
    if (digits.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char digit : digits) value = value * 8 + static_cast<unsigned>(digit - '0');
    if (value > kAllModeBits) return std::nullopt;
    // 04755 passes the 07777 check and gives 0755.
    return value & kPermissionBits;
}

// One clause of a symbolic mode ("go+rx", "u=rwx-s"), applied to `bits`.
bool apply_clause(std::string_view clause, unsigned& bits) {
    std::size_t i = 0;
    unsigned who = 0;
    for (; i < clause.size() && std::string_view("ugoa").find(clause[i]) != std::string_view::npos; ++i)
        who |= who_bits(clause[i]);
    // "+x" alone gives 0111.
    if (who == 0) who = kPermissionBits;
    // A clause of only class letters, or an empty one from a stray comma, is no mode.
    if (i == clause.size()) return false;
    while (i < clause.size()) {
        const char op = clause[i++];
        if (std::string_view("+-=").find(op) == std::string_view::npos) return false;
        unsigned granted = 0;
        if (i < clause.size() && std::string_view("ugo").find(clause[i]) != std::string_view::npos) {
            granted = copied_bits(clause[i++], bits);
        } else {
            for (; i < clause.size() && std::string_view("rwxXst").find(clause[i]) != std::string_view::npos; ++i)
                granted |= permission_of(clause[i]);
        }
        granted &= who;
        if (op == '+') bits |= granted;
        if (op == '-') bits &= ~granted;
        // With bits 0777, "go=r" gives 0744.
        if (op == '=') bits = (bits & ~who) | granted;
    }
    return true;
}

}  // namespace

std::optional<unsigned> permission_bits(std::string_view mode) {
    if (mode.empty()) return std::nullopt;
    // A digit 8 or 9 sends the word to the symbolic reading, where it fails.
    if (std::ranges::all_of(mode, [](char c) { return c >= '0' && c <= '7'; })) return octal_bits(mode);
    unsigned bits = 0;
    while (true) {
        const auto comma = mode.find(',');
        if (!apply_clause(mode.substr(0, comma), bits)) return std::nullopt;
        if (comma == std::string_view::npos) return bits;
        mode = mode.substr(comma + 1);
    }
}

}  // namespace engine::terminal::permissions
