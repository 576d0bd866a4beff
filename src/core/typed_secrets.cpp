#include "core/typed_secrets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "core/json_parse.hpp"
#include "core/secret_mask.hpp"
#include "core/utf8.hpp"

namespace core::typed_secrets {
namespace {

// The texts the run typed last one after another into secure fields, joined.
class JoinedTypings {
public:
    // Takes the next typing; returns the joined text when the typing joined a
    // secure text to those before it. Past kMostJoinedTypings texts or
    // kLongestJoinedBytes no more are joined until a typing into another element.
    std::optional<std::string_view> add(const Typing& typing) {
        if (!typing.secure) {
            *this = {};
            return std::nullopt;
        }
        if (typing.text.empty()) return std::nullopt;
        full_ = full_ || typings_ == kMostJoinedTypings ||
                joined_.size() + typing.text.size() > kLongestJoinedBytes;
        if (full_) return std::nullopt;
        joined_ += typing.text;
        if (++typings_ < 2) return std::nullopt;
        return joined_;
    }

private:
    std::string joined_;
    std::size_t typings_ = 0;
    bool full_ = false;
};

void append_forms(std::vector<std::string>& secrets, std::string_view typed) {
    for (auto& form : forms_of(typed)) secrets.push_back(std::move(form));
}

struct Known {
    std::mutex mutex;
    std::set<std::string> lasting, this_step;
    // The combined length of every secret the run has had, short ones of
    // earlier steps too: a mask an earlier step wrote names no more.
    std::size_t run_bytes = 0;
    JoinedTypings joined;
    // Rebuilt when the secrets change; readers mask with the one they took.
    std::shared_ptr<const SecretMask> mask;
    std::atomic<bool> any{false};

    // Adds secrets in their forms; the caller holds the lock.
    bool add(std::vector<std::string> secrets) {
        bool added = false;
        for (auto& secret : secrets) {
            const std::size_t bytes = secret.size();
            auto& kept = bytes < kLastingSecretBytes ? this_step : lasting;
            if (!kept.insert(std::move(secret)).second) continue;
            run_bytes += bytes;
            added = true;
        }
        if (added) rebuild();
        return added;
    }

    void rebuild() {
        std::vector<std::string> all(lasting.begin(), lasting.end());
        all.insert(all.end(), this_step.begin(), this_step.end());
        mask = all.empty() ? nullptr : std::make_shared<const SecretMask>(all, run_bytes);
        any.store(mask != nullptr, std::memory_order_release);
    }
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

bool ends_with_any(std::string_view key, std::initializer_list<std::string_view> endings) {
    for (const auto ending : endings)
        if (key.ends_with(ending)) return true;
    return false;
}

// Whose words a JSON value holds: a payload the program built around the model's
// words, or data made up by the model or an outside service.
enum class Words { payload, outside_data };

// The payload keys whose value is data from outside.
bool carries_outside_data(std::string_view key) { return key == "extracted_data"; }

// "[secure text, 20 chars]" numbered "[secure text, 20 chars #2]": the last
// mask of a masked key carries the number.
std::string numbered(const std::string& key, std::size_t number) {
    const auto suffix = fmt::format(" #{}", number);
    const auto close = key.rfind(" chars]");
    if (close == std::string::npos) return key + suffix;
    return key.substr(0, close + 6) + suffix + key.substr(close + 6);
}

// The object with its keys masked. Keys two secrets of one length made equal
// (or a masked key that equals a key as written) are told apart by a number.
void mask_keys(const SecretMask& mask, nlohmann::json& object) {
    std::set<std::string> taken;
    std::vector<std::pair<std::string, std::string>> changed;  // the key, and as shown
    for (const auto& [key, item] : object.items()) {
        if (auto shown = mask.masked(key); shown == key)
            taken.insert(key);
        else
            changed.emplace_back(key, std::move(shown));
    }
    std::map<std::string, std::size_t> next_number;
    for (const auto& [key, shown] : changed) {
        std::string name = shown;
        for (auto& number = next_number.try_emplace(shown, 2).first->second; taken.contains(name); ++number)
            name = numbered(shown, number);
        taken.insert(name);
        auto item = std::move(object[key]);
        object.erase(key);
        object[name] = std::move(item);
    }
}

// The masked text of a number's text when that holds a secret; none when it holds none.
std::optional<std::string> masked_number_text(const SecretMask& mask, std::string_view text) {
    if (auto shown = mask.masked(text); shown != text) return shown;
    return std::nullopt;
}

// A number whose digits hold a secret becomes the masked text of its digits.
void mask_number(const SecretMask& mask, nlohmann::json& number) {
    if (auto shown = masked_number_text(mask, number.dump())) number = std::move(*shown);
}

void mask_values(const SecretMask& mask, nlohmann::json& node, Words words) {
    if (node.is_array()) {
        for (auto& item : node) mask_values(mask, item, words);
    } else if (node.is_object()) {
        if (words == Words::outside_data) mask_keys(mask, node);
        for (auto& [key, item] : node.items()) {
            if (words == Words::payload && carries_outside_data(key)) {
                mask_values(mask, item, Words::outside_data);
                continue;
            }
            if (words == Words::payload && item.is_string() && program_written(key)) continue;
            mask_values(mask, item, words);
        }
    } else if (node.is_string()) {
        node = mask.masked(node.get_ref<const std::string&>());
    } else if (node.is_number() && words == Words::outside_data) {
        mask_number(mask, node);
    }
}

}  // namespace

std::vector<std::string> forms_of(std::string_view typed) {
    constexpr std::string_view kKeys = "\r\n\t";
    std::vector<std::string> forms;
    const auto kept = utf8::trim(typed);
    if (kept.empty()) return forms;
    forms.emplace_back(typed);
    forms.emplace_back(kept);
    if (kept.find_first_of(kKeys) != std::string_view::npos)
        for (std::size_t begin = 0; begin < kept.size();) {
            const auto end = std::min(kept.find_first_of(kKeys, begin), kept.size());
            if (const auto part = utf8::trim(kept.substr(begin, end - begin)); !part.empty())
                forms.emplace_back(part);
            begin = end + 1;
        }
    for (std::size_t i = 0, typed_forms = forms.size(); i < typed_forms; ++i)
        if (auto characters = ungrouped(forms[i])) forms.push_back(std::move(*characters));
    std::ranges::sort(forms);
    const auto [repeated, tail] = std::ranges::unique(forms);
    forms.erase(repeated, tail);
    return forms;
}

bool remember(std::span<const std::string> secrets) {
    std::vector<std::string> forms;
    for (const auto& typed : secrets) append_forms(forms, typed);
    auto& k = known();
    std::lock_guard lock(k.mutex);
    return k.add(std::move(forms));
}

std::vector<std::string> secrets_of(std::span<const Typing> typings) {
    JoinedTypings joined;
    {
        auto& k = known();
        std::lock_guard lock(k.mutex);
        joined = k.joined;
    }
    std::vector<std::string> secrets;
    for (const auto& typing : typings) {
        if (typing.secure) append_forms(secrets, typing.text);
        if (const auto whole = joined.add(typing)) append_forms(secrets, *whole);
    }
    return secrets;
}

void record_typing(Typing typing, bool done) {
    std::vector<std::string> secrets;
    if (typing.secure) append_forms(secrets, typing.text);
    auto& k = known();
    std::lock_guard lock(k.mutex);
    if (done)
        if (const auto whole = k.joined.add(typing)) append_forms(secrets, *whole);
    k.add(std::move(secrets));
}

void begin_step() {
    auto& k = known();
    if (!k.any.load(std::memory_order_acquire)) return;
    std::lock_guard lock(k.mutex);
    if (k.this_step.empty()) return;
    k.this_step.clear();
    k.rebuild();
}

void forget_all() {
    auto& k = known();
    std::lock_guard lock(k.mutex);
    k.lasting.clear();
    k.this_step.clear();
    k.run_bytes = 0;
    k.joined = {};
    k.rebuild();
}

bool any() { return known().any.load(std::memory_order_acquire); }

std::string masked(std::string_view text, std::stop_token stop) {
    const auto mask = current_mask();
    return mask ? mask->masked(text, stop) : std::string(text);
}

std::string masked_at_cut(std::string_view text, CutEnds cut) {
    const auto mask = current_mask();
    return mask ? mask->masked(text, {}, cut) : std::string(text);
}

core::Result<nlohmann::json> parse_outside_data(std::string_view text) {
    const auto mask = current_mask();
    if (!mask) return json_parse::parse(text);
    return json_parse::parse(text, [&mask](std::string_view written) { return masked_number_text(*mask, written); });
}

bool program_written(std::string_view key) {
    static constexpr std::string_view kWhole[] = {"id", "timestamp", "date", "status", "level", "errorType",
                                                  "action_type", "step_type", "version"};
    for (const auto whole : kWhole)
        if (key == whole) return true;
    return ends_with_any(key, {"_id", "Id", "_at", "At"});
}

void mask_strings(nlohmann::json& value) {
    if (const auto mask = current_mask()) mask_values(*mask, value, Words::payload);
}

void mask_outside_data(nlohmann::json& value) {
    if (const auto mask = current_mask()) mask_values(*mask, value, Words::outside_data);
}

}  // namespace core::typed_secrets
