#pragma once
// Texts crossing the library's interface are 16-bit code units; `char16_t` keeps
// them 16-bit on every build (wchar_t is 32-bit on Linux).

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrevan {

using Text = std::u16string;
using TextView = std::u16string_view;

// Widens 7-bit text (source paths, standard-library descriptions) code unit by code unit.
Text widen(std::string_view ascii);

Text signedDecimal(std::int64_t value);
Text unsignedDecimal(std::uint64_t value);

// A pointer as upper-case hexadecimal digits with leading zeros, as many digits as a
// pointer has (8 in a 32-bit build, 16 in a 64-bit one), no prefix.
Text pointerText(const void* pointer);

}  // namespace ostrevan
