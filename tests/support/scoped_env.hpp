#pragma once
// Sets or unsets environment variables for one scope and restores the earlier
// values when it ends.
//   test_support::ScopedEnv env({{"HOME", "/tmp/x"}, {"TMPDIR", std::nullopt}});

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class ScopedEnv {
public:
    using Change = std::pair<std::string, std::optional<std::string>>;

    explicit ScopedEnv(std::initializer_list<Change> changes);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets (or with nullopt unsets) one more variable inside the scope.
    void set(const std::string& name, const std::optional<std::string>& value);

private:
    std::vector<Change> saved_;
};

}  // namespace test_support
