#pragma once
// The text bash makes of the body of $'...': its backslash escapes applied
// (\n, \x72, \162, \u0072, \cA, ...), up to a NUL, which ends it.
//
//   ansi_c_value("\\x72m")  // "rm"

#include <string>
#include <string_view>

namespace engine::terminal::permissions {

std::string ansi_c_value(std::string_view body);

}  // namespace engine::terminal::permissions
