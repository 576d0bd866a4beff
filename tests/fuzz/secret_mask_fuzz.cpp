// Typed texts and a text through the secret mask. The first byte says how many
// lines after it are texts typed one after another into secure fields (its
// value modulo 5), making the secrets typed_secrets::secrets_of names (each
// text's forms, and the texts joined), and which ends of the text a cut without
// a marker made (the value divided by 5: bit 0 the start, bit 1 the end); the
// rest is the text. Whatever the bytes: a long secret written as it is, or a
// secret of 8 letters and digits or more (a digit among them) written in groups,
// never survives the mask outside the words of a mask the program may have
// written (brackets and mask-shaped pieces with other counts included), nor a
// beginning (ending) of one of 8 bytes or more at an end a cut made, or before
// an escape a cut left unfinished at the end; a text no cut touched that holds
// no secret, no cut marker and no escape comes back unchanged; masking twice
// changes nothing more than masking once when every secret is long and holds no
// bracket; masks never nest; and no secret is keys or spaces alone.
//
// The typed texts are also written back as a model writes them (add_spellings):
// with keys and spaces dropped at their ends, joined, regrouped with each
// separator, beside a letter of each script written without spaces, and
// JSON-escaped. Each such spelling of typed texts of UTF-8, on a line of its
// own, leaves nothing but the letters around it once masked. libFuzzer's -timeout catches a mask that
// is not linear.
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cut_markers.hpp"
#include "core/secret_mask.hpp"
#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"
#include "fuzz_check.hpp"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter_or_digit(char c) { return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

constexpr std::string_view kSeparators[] = {" ", "\u00A0", "\u2009", "\u202F", "-", ".", ",", "'"};

std::size_t separator_at(std::string_view text, std::size_t at) {
    for (const auto separator : kSeparators)
        if (text.substr(at).starts_with(separator)) return separator.size();
    return 0;
}

// The length of the mask ("[secure text, 4 chars]", "[4 chars]", "[text
// withheld, 9 bytes]") that starts at `at` and counts no more than the program
// writes in its form (`secret_bytes` for secure text, 32 MiB for the others);
// 0 for none.
std::size_t mask_at(std::string_view text, std::size_t at, std::size_t secret_bytes) {
    const struct {
        std::string_view opening, closing;
        std::size_t limit;
    } forms[] = {{"[secure text, ", " chars]", secret_bytes},
                 {"[text withheld, ", " bytes]", std::size_t{32} << 20},
                 {"[", " chars]", std::size_t{32} << 20}};
    for (const auto& [opening, closing, limit] : forms) {
        const auto rest = text.substr(at);
        if (!rest.starts_with(opening)) continue;
        std::size_t digits = opening.size();
        while (digits < rest.size() && is_digit(rest[digits])) ++digits;
        // A count of one to twenty digits, leading zeros aside.
        if (digits == opening.size() || digits - opening.size() > 20 ||
            !rest.substr(digits).starts_with(closing))
            continue;
        auto count = rest.substr(opening.size(), digits - opening.size());
        while (count.size() > 1 && count.front() == '0') count.remove_prefix(1);
        const auto limit_text = std::to_string(limit);
        const bool within =
            count.size() < limit_text.size() || (count.size() == limit_text.size() && count <= limit_text);
        return within ? digits + closing.size() : 0;
    }
    return 0;
}

// The pieces of the text between the masks the program may have written: a
// secret may be a piece of a mask's words, which the mask leaves alone, and
// none spans a mask.
std::vector<std::string_view> outside_masks(std::string_view text, std::size_t secret_bytes) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t mask = text[at] == '[' ? mask_at(text, at, secret_bytes) : 0;
        if (!mask) {
            ++at;
            continue;
        }
        pieces.push_back(text.substr(begin, at - begin));
        at += mask;
        begin = at;
    }
    pieces.push_back(text.substr(begin));
    return pieces;
}

// `text` without the escape a cut left unfinished at its end ("\\", "\\u00f"),
// which the mask reads as part of the cut; `text` itself when none ends it.
std::string_view before_split_escape(std::string_view text) {
    const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t end = text.size();
    for (int digits = 0; digits < 3 && end > 0 && is_hex(text[end - 1]); ++digits) --end;
    if (end > 0 && text[end - 1] == 'u')
        --end;
    else
        end = text.size();
    if (end == 0 || text[end - 1] != '\\') return text;
    std::size_t backslashes = 0;
    while (backslashes < end && text[end - 1 - backslashes] == '\\') ++backslashes;
    return backslashes % 2 ? text.substr(0, end - 1) : text;
}

// Whether a secret holds a bracket: text beside a mask and the mask's own words
// may then spell it ("..[secur" before "[secure text, 8 chars]"), and a second
// mask finds it there.
bool holds_a_bracket(const std::string& secret) { return secret.find_first_of("[]") != std::string::npos; }

// Whether `text` writes the characters of `secret` in groups, each parted from
// the next by one of the separators the mask knows: the letters and digits of
// each run of them in groups, read plainly, hold the secret.
bool holds_in_groups(std::string_view text, const std::string& secret) {
    std::string characters;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && is_letter_or_digit(text[at])) {
            characters += text[at];
            continue;
        }
        const std::size_t separator = at < text.size() && !characters.empty() ? separator_at(text, at) : 0;
        if (separator && at + separator < text.size() && is_letter_or_digit(text[at + separator])) {
            at += separator - 1;
            continue;
        }
        if (characters.find(secret) != std::string::npos) return true;
        characters.clear();
    }
    return false;
}

// A secret the mask also looks for in groups: 8 letters and digits or more, a digit among them.
bool is_grouped_secret(std::string_view secret) {
    return secret.size() >= core::kShortSecretBytes && std::ranges::all_of(secret, is_letter_or_digit) &&
           std::ranges::any_of(secret, is_digit);
}

// Whether `text` holds anything the mask reads as a cut marker.
bool holds_a_marker(std::string_view text) {
    const auto holds = [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; };
    for (const auto ellipsis : core::cut_markers::kEllipses)
        if (holds(ellipsis)) return true;
    for (const auto& counted : core::cut_markers::kCounted)
        if (holds(counted.opening)) return true;
    return holds(core::cut_markers::kEarlierEntries);
}

// The characters of the secret a typed text makes that the mask also finds in
// groups: the text itself when it is letters and digits alone, or its
// characters when it is a number written in groups, of digits or of an IBAN's
// letters and digits (two letters, two digits, then letters and digits, 15 or
// more in all); none for any other text.
std::optional<std::string> found_in_groups(std::string_view text) {
    std::string characters;
    bool parted = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t separator = separator_at(text, at);
        if (!separator && !is_letter_or_digit(text[at])) return std::nullopt;
        if (!separator) characters += text[at];
        parted = parted || separator;
        at += std::max<std::size_t>(separator, 1);
    }
    // One run of groups: no separator at an end, none beside another.
    if (text.empty() || !is_letter_or_digit(text.front()) || !is_letter_or_digit(text.back()) ||
        !holds_in_groups(text, characters))
        return std::nullopt;
    const bool iban = characters.size() >= 15 && !is_digit(characters[0]) && !is_digit(characters[1]) &&
                      is_digit(characters[2]) && is_digit(characters[3]);
    if (parted && !iban && !std::ranges::all_of(characters, is_digit)) return std::nullopt;
    if (!is_grouped_secret(characters)) return std::nullopt;
    return characters;
}

std::string regrouped(std::string_view characters, std::size_t group, std::string_view separator) {
    std::string out;
    for (std::size_t at = 0; at < characters.size(); at += group)
        out.append(at ? separator : "").append(characters.substr(at, group));
    return out;
}

// A letter of each script written without spaces before and after a spelling;
// "ー", "ｰ", "ﾞ", "ﾟ" and U+3099 take the script of the letter before them.
constexpr std::pair<std::string_view, std::string_view> kBesideScripts[] = {
    {"密码是", "号"},   {"暗証番号は", "です"}, {"ナンバー", "です"}, {"ｷｰ", "ﾃﾞｽ"}, {"ﾊﾟ", "ﾃﾞｽ"},
    {"カ\u3099", "カ"}, {"รหัสคือ", "ครับ"},       {"ລະຫັດ", "ແລ້ວ"},      {"លេខ", "ទេ"}, {"နံပါတ်", "ပါ"}};

// The longest typed text written back: a typed secret is short, and every
// spelling of it is masked on its own line.
constexpr std::size_t kLongestSpelled = 100;

// What a model writes back of a typed text: the text as typed and without
// keys and spaces at its ends, each also set beside each script where the mask
// is to find it there (a long spelling, or one whose ends are ASCII and so of
// no such script); its characters regrouped in groups of 1, 3 and 4 with each
// separator, where the mask is to find them so (found_in_groups); each of
// these JSON-escaped too.
void add_spellings(std::string_view typed, std::vector<std::string>& spellings) {
    const std::string_view kept = core::utf8::trim(typed);
    if (kept.empty() || typed.size() > kLongestSpelled) return;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const auto add = [&](const std::string& spelled, bool beside_scripts) {
        spellings.push_back(spelled);
        if (core::utf8::is_valid(spelled)) {
            const std::string quoted = nlohmann::json(spelled).dump(-1, ' ', true);
            spellings.push_back(quoted.substr(1, quoted.size() - 2));
        }
        if (beside_scripts &&
            (spelled.size() >= core::kShortSecretBytes || (ascii(spelled.front()) && ascii(spelled.back()))))
            for (const auto& [before, after] : kBesideScripts)
                spellings.push_back(std::string(before).append(spelled).append(after));
    };
    add(std::string(typed), true);
    add(std::string(kept), true);
    // Regrouped, a spelling is long: the mask finds it wherever it stands.
    if (const auto characters = found_in_groups(kept))
        for (const std::size_t group : {1, 3, 4})
            for (const auto separator : kSeparators) add(regrouped(*characters, group, separator), false);
}

// Whether the masked lines of spellings hold nothing but masks, line breaks and
// the letters set beside the spellings.
bool only_masks_left(std::string_view masked, std::size_t secret_bytes) {
    static const std::u32string kAround = [] {
        std::string letters = "\n";
        for (const auto& [before, after] : kBesideScripts) letters.append(before).append(after);
        return core::utf8::to_u32(letters);
    }();
    for (const auto piece : outside_masks(masked, secret_bytes))
        for (const char32_t c : core::utf8::to_u32(piece))
            if (kAround.find(c) == std::u32string::npos) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view rest = fuzz::as_text(data + 1, size - 1);
    std::vector<core::typed_secrets::Typing> typings;
    for (int i = 0; i < data[0] % 5 && !rest.empty(); ++i) {
        const auto end = rest.find('\n');
        typings.push_back({.text = rest.substr(0, end), .secure = true});
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    core::typed_secrets::forget_all();
    const auto secrets = core::typed_secrets::secrets_of(typings);
    const std::string_view text = rest;
    const core::CutEnds cut{.start = (data[0] / 5 & 1) != 0, .end = (data[0] / 5 & 2) != 0};

    const core::SecretMask mask(secrets);
    const std::string once = mask.masked(text, {}, cut);
    const std::string twice = mask.masked(once, {}, cut);

    const auto is_long = [](const std::string& s) { return s.size() >= core::kShortSecretBytes; };
    std::size_t secret_bytes = 0;
    for (const auto& secret : secrets) secret_bytes += secret.size();
    const auto pieces = outside_masks(once, secret_bytes);
    for (const auto& secret : secrets) {
        if (!is_long(secret)) continue;
        for (const auto piece : pieces) FUZZ_CHECK(piece.find(secret) == std::string_view::npos);
        if (is_grouped_secret(secret))
            for (const auto piece : pieces) FUZZ_CHECK(!holds_in_groups(piece, secret));
        for (std::size_t length = core::kPieceBytes; length < secret.size(); ++length) {
            FUZZ_CHECK(!(cut.end && pieces.back().ends_with(secret.substr(0, length))));
            FUZZ_CHECK(!(cut.end && before_split_escape(pieces.back()).ends_with(secret.substr(0, length))));
            FUZZ_CHECK(!(cut.start && pieces.front().starts_with(secret.substr(secret.size() - length))));
        }
    }
    const bool holds_a_secret = std::ranges::any_of(secrets, [&](const std::string& s) {
        return !s.empty() &&
               (text.find(s) != std::string_view::npos || (is_grouped_secret(s) && holds_in_groups(text, s)));
    });
    if (!cut.start && !cut.end && !holds_a_secret && !holds_a_marker(text) &&
        text.find('\\') == std::string_view::npos)
        FUZZ_CHECK(once == text);
    if (std::ranges::all_of(secrets, is_long) && std::ranges::none_of(secrets, holds_a_bracket))
        FUZZ_CHECK(twice == once);
    // A text that already spells a mask's opening may hold a broken one, which is text.
    if (text.find("[secure text, ") == std::string_view::npos)
        FUZZ_CHECK(twice.find("[secure text, [") == std::string::npos);
    for (const auto& secret : secrets) FUZZ_CHECK(!core::utf8::trim(secret).empty());

    // A secret of bytes that are no UTF-8 may stand inside a letter set beside a spelling.
    if (!std::ranges::all_of(typings, [](const auto& typing) { return core::utf8::is_valid(typing.text); }))
        return 0;
    std::vector<std::string> spellings;
    std::string joined;
    std::size_t joined_typings = 0;
    for (const auto& typing : typings) {
        add_spellings(typing.text, spellings);
        joined += typing.text;
        joined_typings += !typing.text.empty();
    }
    if (joined_typings > 1) add_spellings(joined, spellings);
    // A mask the program may have written stays whole: a spelling that holds one
    // may keep its text beside it.
    if (std::ranges::any_of(spellings, [&](const std::string& spelled) {
            return outside_masks(spelled, secret_bytes).size() > 1;
        }))
        return 0;
    std::string lines = "\n";
    for (const auto& spelled : spellings) lines.append(spelled).append("\n");
    FUZZ_CHECK(only_masks_left(mask.masked(lines), secret_bytes));
    return 0;
}
