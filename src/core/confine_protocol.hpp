#pragma once
// The confinement helper's protocol: a number built into the program and into
// the helper from the helper's own sources (its filter, its limits, its
// report), so a helper left from another version of the program still fits
// when those stayed the same. Generated into one source file.

#include <string_view>

namespace core {

std::string_view confine_protocol();

}  // namespace core
