#pragma once
// Sets or unsets environment variables for one scope and restores the earlier
// values when it ends.
//   test_support::ScopedEnv env({{"HOME", "/tmp/x"}, {"TMPDIR", std::nullopt}});

#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/scoped.hpp"

namespace test_support {

// One variable; an absent value means unset.
struct EnvVariableSlot {
    std::string name;
    using Value = std::optional<std::string>;
    Value installed() const;
    void install(const Value& value) const;
};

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
    std::vector<std::unique_ptr<Scoped<EnvVariableSlot>>> changes_;
};

// Every variable at once, for code under test that may set any of them:
//   test_support::ScopedEnvironment all(test_support::EnvironmentSlot{}.installed());
struct EnvironmentSlot {
    using Value = std::map<std::string, std::string>;
    Value installed() const;
    void install(const Value& variables) const;
};
using ScopedEnvironment = Scoped<EnvironmentSlot>;

// The time zone (TZ) for one scope, with the C library's zone data reloaded on
// the way in and out.
struct TimeZoneSlot {
    using Value = EnvVariableSlot::Value;
    Value installed() const;
    void install(const Value& zone) const;
};
using ScopedTimeZone = Scoped<TimeZoneSlot>;

}  // namespace test_support
