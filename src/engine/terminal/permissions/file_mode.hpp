#pragma once
// The permission bits a chmod mode word gives: "0777", "a+rwx" and
// "u=rwx,go=rwx" all give 0777. Symbolic modes are applied to a file with no
// bits set, and a clause without "u", "g", "o" or "a" applies to all three, so
// the result is what the mode grants at least. Set-id and sticky bits are left
// out. None when the word is not a mode.
//
//   permission_bits("ugo+rwx")  // -> 0777

#include <optional>
#include <string_view>

namespace engine::terminal::permissions {

std::optional<unsigned> permission_bits(std::string_view mode);

}  // namespace engine::terminal::permissions
