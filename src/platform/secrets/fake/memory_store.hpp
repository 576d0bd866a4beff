#pragma once
// A secret store held in memory: the test double of the secrets layer.

#include <chrono>
#include <map>
#include <mutex>

#include "platform/secrets/secrets.hpp"

namespace platform::secrets {

class MemorySecretStore final : public SecretStore {
public:
    core::Result<std::optional<std::string>> get(const std::string& name) override;
    core::Result<void> set(const std::string& name, const std::string& value) override;
    core::Result<void> remove(const std::string& name) override;

    // Makes every following call fail with `error` (empty: work again).
    void fail_with(std::string error);
    // Makes every following call wait `delay` before it answers, as a keyring
    // waiting for its unlock prompt does (zero: answer at once).
    void answer_after(std::chrono::milliseconds delay);

private:
    // Waits the delay, then takes the lock.
    std::unique_lock<std::mutex> begin_call();

    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    std::string failure_;
    std::chrono::milliseconds delay_{0};
};

}  // namespace platform::secrets
