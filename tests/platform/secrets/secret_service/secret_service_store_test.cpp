/*
 * Checks that asking for the secret service store gives null when the session bus address points
 * at a missing socket, and that the in-memory store keeps a value, removes it and, once told to
 * fail, returns that error from both set and get.
 */
#include "platform/secrets/secret_service/secret_service_store.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/secrets/fake/memory_store.hpp"
#include "support/scoped_env.hpp"

namespace {

TEST(SecretServiceStore, NoSessionBusMeansNoStore) {
    test_support::ScopedEnv unreachable{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vestrel-test-bus"}};
    EXPECT_EQ(platform::secrets::connect_secret_service(), nullptr);
}

TEST(MemorySecretStore, KeepsRemovesAndFailsOnRequest) {
    platform::secrets::MemorySecretStore store;
    ASSERT_TRUE(store.set("api_key_grok", "xai-1"));
    EXPECT_EQ(*store.get("api_key_grok"), std::optional<std::string>("xai-1"));
    ASSERT_TRUE(store.remove("api_key_grok"));
    // Removing a key that is already gone still succeeds.
    ASSERT_TRUE(store.remove("api_key_grok"));
    EXPECT_EQ(*store.get("api_key_grok"), std::nullopt);
    store.fail_with("locked");
    EXPECT_EQ(store.set("k", "v").error(), "locked");
    EXPECT_EQ(store.get("k").error(), "locked");
}

}  // namespace
