/*
 * Implements the environment slots behind the scoped installers: one variable, the whole
 * environment, and TZ with the C library's zone data reloaded. ScopedEnv keeps one Scoped
 * installer per change and destroys them newest first.
 */
#include "support/scoped_env.hpp"

#include <cstdlib>
#include <ctime>
#include <string_view>

extern char** environ;

namespace test_support {

EnvVariableSlot::Value EnvVariableSlot::installed() const {
    // The text is copied into the optional at once, before a later setenv can invalidate getenv's
    // pointer.
    const char* value = std::getenv(name.c_str());
    return value ? Value(value) : std::nullopt;
}

void EnvVariableSlot::install(const Value& value) const {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

ScopedEnv::ScopedEnv(std::initializer_list<Change> changes) {
    for (const auto& [name, value] : changes) set(name, value);
}

ScopedEnv::~ScopedEnv() {
    // Newest first, so a variable changed twice ends with its original value.
    while (!changes_.empty()) changes_.pop_back();
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
    // Each installer reads the current value when built, so a second set of one name nests inside
    // the first.
    changes_.push_back(std::make_unique<Scoped<EnvVariableSlot>>(value, EnvVariableSlot{name}));
}

EnvironmentSlot::Value EnvironmentSlot::installed() const {
    Value variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos)
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

void EnvironmentSlot::install(const Value& variables) const {
    // installed() returns a copy, so unsetenv cannot disturb the loop; unsetting the names missing
    // from the map, then setting all the others, leaves the environment equal to the map.
    for (const auto& [name, value] : installed())
        if (!variables.contains(name)) ::unsetenv(name.c_str());
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 1);
}

TimeZoneSlot::Value TimeZoneSlot::installed() const { return EnvVariableSlot{"TZ"}.installed(); }

void TimeZoneSlot::install(const Value& zone) const {
    // tzset reloads the zone after TZ changes, so local time conversions follow the new value.
    EnvVariableSlot{"TZ"}.install(zone);
    ::tzset();
}

}  // namespace test_support
