#pragma once
// Loads a shared module from bytes held in memory, so that a program can carry
// a part it needs only sometimes inside its own file and map that part (and the
// libraries it links) only when it is used.

#include <cstddef>
#include <span>

#include "core/result.hpp"

namespace core {

// Copies `image` into an anonymous in-memory file named `name` and hands that to
// the dynamic loader with every symbol bound at once (a missing one fails here,
// not at its first call) and none of the module's symbols made global. The
// handle is for dlsym; the module stays loaded for the rest of the process. The
// error is the loader's own text.
Result<void*> load_module_from_memory(std::span<const std::byte> image, const char* name);

}  // namespace core
