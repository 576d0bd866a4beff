#pragma once
// Installs an in-memory secret store as the active one for one scope.
//
//   test_support::ScopedSecretStore secrets;
//   secrets->fail_with("keyring locked");

#include <memory>

#include "platform/secrets/memory_store.hpp"
#include "platform/secrets/secret_store.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct SecretStoreSlot {
    using Value = std::shared_ptr<platform::secrets::SecretStore>;
    Value installed() const { return platform::secrets::active_store(); }
    void install(Value store) const { platform::secrets::set_active_store(std::move(store)); }
};

class ScopedSecretStore {
public:
    ScopedSecretStore() : installed_(store_) {}

    platform::secrets::MemorySecretStore& operator*() { return *store_; }
    platform::secrets::MemorySecretStore* operator->() { return store_.get(); }

private:
    std::shared_ptr<platform::secrets::MemorySecretStore> store_ =
        std::make_shared<platform::secrets::MemorySecretStore>();
    Scoped<SecretStoreSlot> installed_;
};

}  // namespace test_support
