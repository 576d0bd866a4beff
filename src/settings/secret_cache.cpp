/*
 * Caches secrets for one store behind a mutex. Every method first calls follow, which empties the
 * cache when it is given a different store. writes_ counts changes, so a value read outside the
 * lock is dropped if a write came in between.
 */
#include "settings/secret_cache.hpp"

namespace settings::secret_cache {

using platform::secrets::SecretStore;

void SecretCache::follow(const std::shared_ptr<SecretStore>& store) {
    // store_ is weak: if the recorded store is gone, lock() gives null, which differs from a live
    // store, and the cache empties.
    if (store_.lock() == store) return;
    store_ = store;
    values_.clear();
    ++writes_;
}

SecretCache::Lookup SecretCache::find(const std::shared_ptr<SecretStore>& store, const std::string& name) {
    std::lock_guard lock(mutex_);
    follow(store);
    auto it = values_.find(name);
    if (it == values_.end()) return {std::nullopt, writes_};
    return {it->second, writes_};
}

void SecretCache::remember(const std::shared_ptr<SecretStore>& store, const std::string& name,
                           const std::string& value, const Lookup& lookup) {
    std::lock_guard lock(mutex_);
    follow(store);
    // If find handed out 3 and a replace raised writes_ to 4 before this call, the value read is
    // dropped as possibly stale.
    if (writes_ == lookup.writes) values_[name] = value;
}

void SecretCache::replace(const std::shared_ptr<SecretStore>& store, const std::string& name,
                          std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    follow(store);
    ++writes_;
    if (value) {
        values_[name] = std::move(*value);
    } else {
        values_.erase(name);
    }
}

SecretCache& secret_cache() {
    static SecretCache cache;
    return cache;
}

}  // namespace settings::secret_cache
