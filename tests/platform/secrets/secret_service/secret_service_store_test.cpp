#include "platform/secrets/secret_service/secret_service_store.hpp"

#include <stdlib.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/secrets/fake/memory_store.hpp"

namespace {

// Points the session bus at an address for one test and restores it after.
class SessionBusAddress {
public:
    explicit SessionBusAddress(const char* address) {
        if (const char* old = ::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    }
    ~SessionBusAddress() {
        if (saved_) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> saved_;
};

TEST(SecretServiceStore, NoSessionBusMeansNoStore) {
    SessionBusAddress unreachable("unix:path=/nonexistent/vestrel-test-bus");
    EXPECT_EQ(platform::secrets::connect_secret_service(), nullptr);
}

TEST(MemorySecretStore, KeepsRemovesAndFailsOnRequest) {
    platform::secrets::MemorySecretStore store;
    ASSERT_TRUE(store.set("api_key_grok", "xai-1"));
    EXPECT_EQ(*store.get("api_key_grok"), std::optional<std::string>("xai-1"));
    ASSERT_TRUE(store.remove("api_key_grok"));
    ASSERT_TRUE(store.remove("api_key_grok"));
    EXPECT_EQ(*store.get("api_key_grok"), std::nullopt);
    store.fail_with("locked");
    EXPECT_EQ(store.set("k", "v").error(), "locked");
    EXPECT_EQ(store.get("k").error(), "locked");
}

}  // namespace
