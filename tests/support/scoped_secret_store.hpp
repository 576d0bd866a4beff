#pragma once
// Installs a secret store (by default the in-memory double) as the active one
// for the life of the object, and none again afterwards.
//
//   test_support::ScopedSecretStore secrets;
//   secrets->fail_with("keyring locked");

#include <memory>
#include <utility>

#include "platform/secrets/memory_store.hpp"
#include "platform/secrets/secret_store.hpp"

namespace test_support {

template <class Store = platform::secrets::MemorySecretStore>
class ScopedSecretStore {
public:
    template <class... Args>
    explicit ScopedSecretStore(Args&&... args) : store_(std::make_shared<Store>(std::forward<Args>(args)...)) {
        platform::secrets::set_active_store(store_);
    }
    ~ScopedSecretStore() { platform::secrets::set_active_store(nullptr); }
    ScopedSecretStore(const ScopedSecretStore&) = delete;
    ScopedSecretStore& operator=(const ScopedSecretStore&) = delete;

    Store* operator->() const { return store_.get(); }
    Store& operator*() const { return *store_; }

private:
    std::shared_ptr<Store> store_;
};

}  // namespace test_support
