#include "core/typed_secrets.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/secret_mask.hpp"

namespace core::typed_secrets {
namespace {

struct Known {
    std::mutex mutex;
    std::unordered_set<std::string> secrets;
    // Rebuilt when a secret is added; readers mask with the one they took.
    std::shared_ptr<const SecretMask> mask;
    std::atomic<bool> any{false};
};

Known& known() {
    static Known instance;
    return instance;
}

std::shared_ptr<const SecretMask> current_mask() {
    auto& k = known();
    if (!k.any.load(std::memory_order_acquire)) return nullptr;
    std::lock_guard lock(k.mutex);
    return k.mask;
}

}  // namespace

bool remember(std::span<const std::string> secrets) {
    auto& k = known();
    std::lock_guard lock(k.mutex);
    bool added = false;
    for (const auto& secret : secrets)
        if (!secret.empty()) added = k.secrets.insert(secret).second || added;
    if (!added) return false;
    const std::vector<std::string> all(k.secrets.begin(), k.secrets.end());
    k.mask = std::make_shared<const SecretMask>(all);
    k.any.store(true, std::memory_order_release);
    return true;
}

void forget_all() {
    auto& k = known();
    std::lock_guard lock(k.mutex);
    k.secrets.clear();
    k.mask.reset();
    k.any.store(false, std::memory_order_release);
}

bool any() { return known().any.load(std::memory_order_acquire); }

std::string masked(std::string_view text, std::stop_token stop) {
    const auto mask = current_mask();
    return mask ? mask->masked(text, stop) : std::string(text);
}

void mask_strings(nlohmann::json& value) {
    const auto mask = current_mask();
    if (!mask) return;
    const auto visit = [&](auto& self, nlohmann::json& node) -> void {
        if (node.is_string()) {
            node = mask->masked(node.get_ref<const std::string&>());
        } else if (node.is_array()) {
            for (auto& item : node) self(self, item);
        } else if (node.is_object()) {
            nlohmann::json out = nlohmann::json::object();
            for (auto& [key, item] : node.items()) {
                self(self, item);
                out[mask->masked(key)] = std::move(item);
            }
            node = std::move(out);
        }
    };
    visit(visit, value);
}

}  // namespace core::typed_secrets
