// Arbitrary bytes as the login shell's output. Every variable read back has a
// name without "=" and neither name nor value holds a NUL or invalid UTF-8, so
// setting it in the environment cannot cut or merge entries.
#include "bootstrap/fix_path_env.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"

namespace env = bootstrap::fix_path_env;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto vars = env::parse_env_output(fuzz::as_text(data, size));
    if (!vars) {
        (void)vars.error().debug_text();
        return 0;
    }
    for (const auto& [name, value] : *vars) {
        FUZZ_CHECK(!name.empty());
        FUZZ_CHECK(name.find_first_of(std::string_view("=\0", 2)) == std::string::npos);
        FUZZ_CHECK(value.find('\0') == std::string::npos);
        FUZZ_CHECK(core::utf8::is_valid(name) && core::utf8::is_valid(value));
    }
    return 0;
}
