#include "core/memory_module.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

std::string fixture_module(const std::string& name) {
    return test_support::read_file(test_support::build_dir() / "tests" / "fixtures" / (name + ".so"));
}

// Long enough for an ELF header, which it is not.
const std::string kNotAModule(128, 'x');

std::span<const std::byte> bytes_of(const std::string& text) { return std::as_bytes(std::span(text)); }

std::size_t open_descriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST(MemoryModule, LoadsFromBytesAndKeepsNoDescriptorOpen) {
    const auto image = fixture_module("answer_module");
    ASSERT_FALSE(image.empty());
    const auto before = open_descriptors();

    auto module = core::load_module_from_memory(bytes_of(image), "answer-fixture");

    ASSERT_TRUE(module.has_value()) << module.error();
    auto* answer = reinterpret_cast<int (*)()>(::dlsym(*module, "fixture_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_NE(test_support::read_file("/proc/self/maps").find("memfd:answer-fixture"), std::string::npos);
}

// The loader knows a module by its path, and the next image gets the number of
// the descriptor that loaded the first one: it is still loaded for itself.
TEST(MemoryModule, AnImageAfterAnotherIsNotTakenForIt) {
    const auto image = fixture_module("answer_module");
    ASSERT_TRUE(core::load_module_from_memory(bytes_of(image), "first-fixture").has_value());
    auto second = core::load_module_from_memory(bytes_of(kNotAModule), "second-fixture");
    ASSERT_FALSE(second.has_value());
    EXPECT_NE(second.error().find("invalid ELF header"), std::string::npos) << second.error();
}

// Each failure is the dynamic loader's own text, found at load time, and leaves
// no descriptor behind.
TEST(MemoryModule, RefusedImagesGiveTheLoadersText) {
    struct Case {
        const char* name;
        std::string image;
        const char* error_part;
    };
    const Case cases[] = {
        {"not a module", kNotAModule, "invalid ELF header"},
        {"empty", "", "file too short"},
        {"unresolved call", fixture_module("unresolved_module"), "undefined symbol: symbol_no_program_defines"},
    };
    for (const auto& c : cases) {
        const auto before = open_descriptors();
        auto module = core::load_module_from_memory(bytes_of(c.image), "refused-fixture");
        ASSERT_FALSE(module.has_value()) << c.name;
        EXPECT_NE(module.error().find(c.error_part), std::string::npos) << c.name << ": " << module.error();
        EXPECT_EQ(open_descriptors(), before) << c.name;
    }
}

}  // namespace
