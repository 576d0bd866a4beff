#include "startup/embedded_window_module.hpp"

// The assembler copies the module file (its path comes from the build) into the
// program's read-only data. Those pages are read, and so take memory, only when
// the module is loaded.
asm(".pushsection .rodata.vestrel_window_module, \"a\"\n"
    ".balign 64\n"
    ".hidden vestrel_window_module_begin\n"
    ".hidden vestrel_window_module_end\n"
    "vestrel_window_module_begin:\n"
    ".incbin \"" VESTREL_WINDOW_MODULE_FILE "\"\n"
    "vestrel_window_module_end:\n"
    ".popsection\n");

extern "C" const std::byte vestrel_window_module_begin[];
extern "C" const std::byte vestrel_window_module_end[];

namespace startup {

std::span<const std::byte> embedded_window_module() {
    return {vestrel_window_module_begin, vestrel_window_module_end};
}

}  // namespace startup
