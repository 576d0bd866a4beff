#pragma once
// Secrets already read from the secret store, kept in memory so that reading a
// credential again makes no call to the store. The cache belongs to one store:
// when another store becomes the active one it starts empty. A write through
// the settings layer replaces or drops the cached value.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/secrets/secrets.hpp"

namespace settings::secret_cache {

class SecretCache {
public:
    struct Lookup {
        std::optional<std::string> value;  // none: not cached
        std::uint64_t writes = 0;          // hand back to `remember`
    };

    Lookup find(const std::shared_ptr<platform::secrets::SecretStore>& store, const std::string& name);

    // Keeps a value read from `store`, unless the cache changed since `lookup`
    // (a write in between may have made the value stale).
    void remember(const std::shared_ptr<platform::secrets::SecretStore>& store, const std::string& name,
                  const std::string& value, const Lookup& lookup);

    // After a write (the new value) or a removal (none).
    void replace(const std::shared_ptr<platform::secrets::SecretStore>& store, const std::string& name,
                 std::optional<std::string> value);

private:
    // Empties the cache when `store` is not the one it holds values of.
    void follow(const std::shared_ptr<platform::secrets::SecretStore>& store);

    std::mutex mutex_;
    std::weak_ptr<platform::secrets::SecretStore> store_;
    std::map<std::string, std::string> values_;
    std::uint64_t writes_ = 0;
};

// The process's cache.
SecretCache& secret_cache();

}  // namespace settings::secret_cache
