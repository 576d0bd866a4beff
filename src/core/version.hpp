#pragma once
// The program's version text, generated from the project's version into one
// source file so that a version change rebuilds only that file.

#include <string_view>

namespace core {

std::string_view version_text();

}  // namespace core
