#include "support/scoped_env.hpp"

#include <cstdlib>
#include <ranges>

namespace test_support {
namespace {

void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace

ScopedEnv::ScopedEnv(std::initializer_list<Change> changes) {
    for (const auto& [name, value] : changes) set(name, value);
}

ScopedEnv::~ScopedEnv() {
    // Newest first, so a variable changed twice ends with its original value.
    for (const auto& [name, value] : std::views::reverse(saved_)) apply(name, value);
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
}

}  // namespace test_support
