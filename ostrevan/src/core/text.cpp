/*
 * Builds the 16-bit texts used in log lines: ASCII widened unit by unit, decimal numbers through
 * std::to_chars, and pointers as fixed-width hexadecimal.
 */
#include "core/text.hpp"

#include <array>
#include <charconv>
#include <cstdint>

namespace ostrevan {

namespace {

template <typename Integer>
Text decimal(Integer value) {
    // 24 characters hold any 64-bit value, whose longest form, including the sign, is 20.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return widen(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

}  // namespace

Text widen(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

Text signedDecimal(std::int64_t value) { return decimal(value); }

Text unsignedDecimal(std::uint64_t value) { return decimal(value); }

Text pointerText(const void* pointer) {
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    auto value = reinterpret_cast<std::uintptr_t>(pointer);
    Text text(sizeof(value) * 2, u'0');
    // Fills digits from the last one backward, four bits per step; 0x1A in a 64-bit build gives 14
    // zeros and then "1A".
    for (auto digit = text.rbegin(); digit != text.rend(); ++digit, value >>= 4) *digit = kDigits[value & 0xF];
    return text;
}

}  // namespace ostrevan
