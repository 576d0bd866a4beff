/*
 * Checks how deployment values are read from the environment. An unset or empty variable gives no
 * value, and an auth emulator address counts only on loopback. An account service exists given a
 * web auth configuration or a loopback emulator, and not otherwise in these cases.
 */
#include "core/deployment.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace core::deployment {
namespace {

// The test build sets no deployment value, so the environment decides alone.
TEST(Deployment, TheEnvironmentGivesTheValueAndEmulatorsStayOnLoopback) {
    struct Case {
        const char* name;
        std::optional<std::string> environment;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"VESTREL_CLOUD_URL", std::nullopt, std::nullopt},
        {"VESTREL_CLOUD_URL", "", std::nullopt},
        {"VESTREL_CLOUD_URL", "https://service.example.com", "https://service.example.com"},
        {"VESTREL_AUTH_EMULATOR_URL", "http://127.0.0.1:9099", "http://127.0.0.1:9099"},
        {"VESTREL_AUTH_EMULATOR_URL", "http://localhost:9099", "http://localhost:9099"},
        {"VESTREL_AUTH_EMULATOR_URL", "https://auth.example.com", std::nullopt},
        {"VESTREL_AUTH_EMULATOR_URL", "not an address", std::nullopt},
    };
    for (const auto& c : cases) {
        test_support::ScopedEnv env{{c.name, c.environment}};
        EXPECT_EQ(value(c.name), c.value) << c.name << " = " << c.environment.value_or("(unset)");
        // built_value is what the build itself set, and it is empty here, so every value above
        // came from the environment.
        EXPECT_EQ(built_value(c.name), "");
    }
}

TEST(Deployment, AnAccountServiceIsAWebConfigurationOrAnEmulator) {
    // Both variables are cleared first so that a setting from the surrounding environment cannot
    // make a service appear.
    test_support::ScopedEnv env{{"VESTREL_AUTH_CONFIG", std::nullopt}, {"VESTREL_AUTH_EMULATOR_URL", std::nullopt}};
    EXPECT_FALSE(has_account_service()) << "a local install";
    env.set("VESTREL_AUTH_EMULATOR_URL", "https://auth.example.com");
    EXPECT_FALSE(has_account_service()) << "an emulator elsewhere than loopback is no service";
    env.set("VESTREL_AUTH_EMULATOR_URL", "http://127.0.0.1:9099");
    EXPECT_TRUE(has_account_service());
    env.set("VESTREL_AUTH_EMULATOR_URL", std::nullopt);
    // The emulator was cleared just before, so the configuration alone makes the service.
    env.set("VESTREL_AUTH_CONFIG", R"({"apiKey": "k"})");
    EXPECT_TRUE(has_account_service());
}

}  // namespace
}  // namespace core::deployment
