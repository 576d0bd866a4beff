#include "core/utf8.hpp"

#include <glib.h>

namespace core::utf8 {
namespace {

// What a lead byte allows: the sequence length and the range of its second
// byte (overlong forms and surrogates are excluded there). Length 0: not a lead.
struct LeadRule {
    std::size_t length;
    unsigned char lo = 0x80, hi = 0xBF;
};

LeadRule lead_rule(unsigned char c) {
    if (c < 0x80) return {1};
    if (c >= 0xC2 && c <= 0xDF) return {2};
    if (c == 0xE0) return {3, 0xA0};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {3};
    if (c == 0xF0) return {4, 0x90};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    if (c >= 0xF1 && c <= 0xF3) return {4};
    return {0};
}

// Bytes of well-formed input at s[i] before it breaks off, up to the lead's length.
std::size_t well_formed_prefix(std::string_view s, std::size_t i, const LeadRule& rule) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    std::size_t k = 1;
    if (k < rule.length && i + k < s.size() && b(i + k) >= rule.lo && b(i + k) <= rule.hi) {
        ++k;
        while (k < rule.length && i + k < s.size() && (b(i + k) & 0xC0) == 0x80) ++k;
    }
    return k;
}

// Length of the valid character at s[i], or 0 when the bytes there are not one.
std::size_t valid_seq_len(std::string_view s, std::size_t i) {
    LeadRule rule = lead_rule(static_cast<unsigned char>(s[i]));
    if (rule.length <= 1) return rule.length;
    return well_formed_prefix(s, i, rule) == rule.length ? rule.length : 0;
}

// Bytes of the maximal invalid subpart at s[i] (at least 1), as the Unicode
// "substitution of maximal subparts" practice counts them.
std::size_t invalid_len(std::string_view s, std::size_t i) {
    LeadRule rule = lead_rule(static_cast<unsigned char>(s[i]));
    return rule.length == 0 ? 1 : well_formed_prefix(s, i, rule);
}

char32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
    auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
    switch (n) {
        case 1: return b(i);
        case 2: return ((b(i) & 0x1F) << 6) | (b(i + 1) & 0x3F);
        case 3: return ((b(i) & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
        default:
            return ((b(i) & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
                   (b(i + 3) & 0x3F);
    }
}

}  // namespace

bool is_valid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_seq_len(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = valid_seq_len(bytes, i);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += invalid_len(bytes, i);
        }
    }
    return out;
}

std::string_view cut_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the start of the straddling character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string_view tail_bytes(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t start = text.size() - max_bytes;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return text.substr(start);
}

std::string_view first_chars(std::string_view text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        std::size_t len = valid_seq_len(text, i);
        i += len ? len : 1;
    }
    return text.substr(0, i);
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        std::size_t len = valid_seq_len(text, i);
        i += len ? len : 1;
    }
    return count;
}

namespace {

// GLib's result ends at the first NUL, so each NUL-separated piece is mapped on its own.
std::string map_case(std::string_view text, gchar* (*map)(const gchar*, gssize)) {
    std::string valid = is_valid(text) ? std::string(text) : decode_lossy(text);
    std::string out;
    out.reserve(valid.size());
    std::string_view rest = valid;
    while (true) {
        auto nul = rest.find('\0');
        auto piece = rest.substr(0, nul);
        gchar* mapped = map(piece.data(), static_cast<gssize>(piece.size()));
        out.append(mapped);
        g_free(mapped);
        if (nul == std::string_view::npos) break;
        out.push_back('\0');
        rest.remove_prefix(nul + 1);
    }
    return out;
}

}  // namespace

std::string to_lower(std::string_view text) { return map_case(text, g_utf8_strdown); }

std::string to_upper(std::string_view text) { return map_case(text, g_utf8_strup); }

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string remove_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = valid_seq_len(text, i);
        if (n == 0) {  // invalid bytes are not white space: keep them as they are
            out.push_back(text[i++]);
            continue;
        }
        if (!is_white_space(decode_at(text, i, n))) out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string_view trim_start(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = valid_seq_len(text, begin);
        if (n == 0 || !is_white_space(decode_at(text, begin, n))) break;
        begin += n;
    }
    return text.substr(begin);
}

std::string_view trim(std::string_view text) {
    text = trim_start(text);
    std::size_t end = 0;  // end of the last character that is not white space
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = valid_seq_len(text, i);
        std::size_t len = n ? n : 1;
        if (n == 0 || !is_white_space(decode_at(text, i, n))) end = i + len;
        i += len;
    }
    return text.substr(0, end);
}

std::string_view trim_end(std::string_view text) {
    const auto kept = trim(text);
    if (kept.empty()) return {};
    return text.substr(0, static_cast<std::size_t>(kept.data() + kept.size() - text.data()));
}

bool is_alphanumeric(char32_t c) { return g_unichar_isalnum(static_cast<gunichar>(c)); }

namespace {

bool goes_on_a_word(gunichar c) {
    return g_unichar_isalpha(c) || g_unichar_ismark(c) || g_unichar_isdigit(c);
}

// The script the word rule reads for a character that has one of its own: that
// of a letter (or a mark) of a script written without spaces between words;
// Common for any other character, all of which are alike to the rule.
int spaceless_script(gunichar c) {
    if (!g_unichar_isalpha(c) && !g_unichar_ismark(c)) return G_UNICODE_SCRIPT_COMMON;
    switch (const GUnicodeScript script = g_unichar_get_script(c)) {
        case G_UNICODE_SCRIPT_HAN:
        case G_UNICODE_SCRIPT_HIRAGANA:
        case G_UNICODE_SCRIPT_KATAKANA:
        case G_UNICODE_SCRIPT_THAI:
        case G_UNICODE_SCRIPT_LAO:
        case G_UNICODE_SCRIPT_KHMER:
        case G_UNICODE_SCRIPT_MYANMAR:
            return script;
        default:
            return G_UNICODE_SCRIPT_COMMON;
    }
}

// A letter or mark of no script of its own ("ー", "ﾞ", U+3099): it takes the
// script of the character before it.
bool takes_script_before(gunichar c) {
    if (!g_unichar_isalpha(c) && !g_unichar_ismark(c)) return false;
    const GUnicodeScript script = g_unichar_get_script(c);
    return script == G_UNICODE_SCRIPT_COMMON || script == G_UNICODE_SCRIPT_INHERITED;
}

std::size_t encoded_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

bool WordRule::one_word_at(std::size_t at) {
    const auto before = static_cast<gunichar>(char_before(text_, at));
    const auto after = static_cast<gunichar>(char_at(text_, at));
    if (!goes_on_a_word(before) || !goes_on_a_word(after)) return false;
    return takes_script_before(after) || script_before(at) == spaceless_script(after);
}

int WordRule::script_before(std::size_t end) {
    const auto last = static_cast<gunichar>(char_before(text_, end));
    if (!takes_script_before(last)) return spaceless_script(last);
    if (run_begin_ < end && end <= run_end_) return carried_;
    // Back over the run to the character it takes its script from, or to the
    // end of the run read last, whose script is known.
    std::size_t at = end;
    int script = G_UNICODE_SCRIPT_COMMON;
    while (at > 0) {
        if (at == run_end_ && run_begin_ < run_end_) {
            script = carried_;
            at = run_begin_;
            break;
        }
        const char32_t c = char_before(text_, at);
        if (!takes_script_before(static_cast<gunichar>(c))) {
            script = spaceless_script(static_cast<gunichar>(c));
            break;
        }
        at -= encoded_length(c);
    }
    run_begin_ = at;
    run_end_ = end;
    carried_ = script;
    return script;
}

char32_t char_at(std::string_view text, std::size_t at) {
    const std::size_t n = valid_seq_len(text, at);
    return n ? decode_at(text, at, n) : U'\uFFFD';
}

char32_t char_before(std::string_view text, std::size_t end) {
    std::size_t begin = end - 1;
    while (begin > 0 && end - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    return valid_seq_len(text, begin) == end - begin ? decode_at(text, begin, end - begin) : U'\uFFFD';
}

std::u32string to_u32(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = valid_seq_len(text, i);
        if (n) {
            out.push_back(decode_at(text, i, n));
            i += n;
        } else {
            out.push_back(U'\uFFFD');
            i += invalid_len(text, i);
        }
    }
    return out;
}

void append(std::string& out, char32_t c) {
    char buf[6];
    int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
    out.append(buf, static_cast<std::size_t>(n));
}

std::string encode(char32_t c) {
    std::string out;
    append(out, c);
    return out;
}

std::string from_u32(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) append(out, c);
    return out;
}

}  // namespace core::utf8
