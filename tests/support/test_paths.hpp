#pragma once
// Where the tests find their fixtures and the built programs. The paths live in
// one generated source, not in compile definitions, so every other test source
// compiles to the same command wherever the repository is cloned and the
// compiler cache serves it.

#include <filesystem>
#include <string_view>

namespace test_support {

// tests/<suite> in the source tree, e.g. suite_dir("desktop") / "fixtures".
std::filesystem::path suite_dir(std::string_view suite);

// The top of the build tree (the built program is build_dir() / "src" / "vestrel").
std::filesystem::path build_dir();

}  // namespace test_support
