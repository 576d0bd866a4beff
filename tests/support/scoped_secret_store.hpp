#pragma once
// Installs a secret store (by default the in-memory double) as the active one
// for one scope, and puts back the one installed before.
//
//   test_support::ScopedSecretStore secrets;
//   secrets->fail_with("keyring locked");

#include <memory>
#include <utility>

#include "platform/secrets/fake/memory_store.hpp"
#include "platform/secrets/secrets.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct SecretStoreSlot {
    using Value = std::shared_ptr<platform::secrets::SecretStore>;
    Value installed() const { return platform::secrets::active_store(); }
    void install(Value store) const { platform::secrets::set_active_store(std::move(store)); }
};

template <class Store = platform::secrets::MemorySecretStore>
class ScopedSecretStore {
public:
    template <class... Args>
    explicit ScopedSecretStore(Args&&... args)
        : store_(std::make_shared<Store>(std::forward<Args>(args)...)), installed_(store_) {}

    Store* operator->() const { return store_.get(); }
    Store& operator*() const { return *store_; }

private:
    std::shared_ptr<Store> store_;
    Scoped<SecretStoreSlot> installed_;
};

}  // namespace test_support
