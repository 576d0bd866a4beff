// Secrets and a text through the secret mask. The first byte says how many
// lines after it are secrets; the rest is the text. Whatever the bytes: a long
// secret written as it is never survives the mask, masking twice changes
// nothing more than masking once when every secret is long, and masks never
// nest. libFuzzer's -timeout catches a mask that is not linear.
#include <algorithm>
#include <string>
#include <vector>

#include "core/secret_mask.hpp"
#include "fuzz_check.hpp"

namespace {

bool holds_brackets(std::string_view text) { return text.find_first_of("[]") != std::string_view::npos; }

// The text with every mask shown as "[" alone: a secret may be a piece of a
// mask's words, and none holds a bracket, so none spans the place.
std::string without_masks(std::string text) {
    for (auto open = text.find("[secure text, "); open != std::string::npos;
         open = text.find("[secure text, ", open + 1))
        text.erase(open + 1, text.find(']', open) - open);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest = fuzz::as_text(data + 1, size - 1);
    std::vector<std::string> secrets;
    for (int i = 0; i < data[0] % 5 && !rest.empty(); ++i) {
        const auto end = rest.find('\n');
        secrets.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    const std::string_view text = rest;

    const core::SecretMask mask(secrets);
    const std::string once = mask.masked(text);
    const std::string twice = mask.masked(once);

    const auto is_long = [](const std::string& s) { return s.size() >= core::kShortSecretBytes; };
    // A secret beside a mask's own brackets could be made of mask and text.
    if (!holds_brackets(text) && std::ranges::none_of(secrets, holds_brackets))
        for (const auto& secret : secrets)
            if (is_long(secret)) FUZZ_CHECK(without_masks(once).find(secret) == std::string::npos);
    if (std::ranges::all_of(secrets, is_long)) FUZZ_CHECK(twice == once);
    // A text that already spells a mask's opening may hold a broken one, which is text.
    if (text.find("[secure text, ") == std::string_view::npos)
        FUZZ_CHECK(twice.find("[secure text, [") == std::string::npos);
    return 0;
}
