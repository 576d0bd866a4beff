/*
 * Turns accessibility attribute reads into display text and guards values of secure fields. A
 * UTF-8 decoder and a Unicode White_Space test back the trimming in clean_attribute_value. Text
 * attributes are wrapped in quotes by quoted_text and then either unwrapped from a Core Foundation
 * description or cleaned. Value attributes become text, number text or "true"/"false". read_value
 * and the secure-field tests sit on top, so that a secure field's AXValue is replaced by
 * ErrorCode::no_value before any text is made from it.
 */
#include "window_details_collector/macos/macos_action_detector_engine/attribute_text.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace window_details_collector::macos::macos_action_detector_engine {

namespace pd = platform::desktop;

namespace {

// Unicode White_Space.
bool is_white_space(char32_t c) {
    // Ranges of code points: the C0 controls from tab to carriage return, space, NEL, no-break
    // space, the U+2000 to U+200A spaces, the line and paragraph separators, and the other Unicode
    // space characters.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the code point that starts at `i` (its length in `length`); invalid
// bytes count as one non-space character.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& length) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4.
    // A stray continuation byte, or 0xF8 and above, gives 0. The continuation bytes themselves are
    // not checked.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the string is also read as one byte of U+FFFD. That
    // character is not white space, so trimming stops there.
    if (n == 0 || i + n > s.size()) {
        length = 1;
        return 0xFFFD;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // Example: "é" is C3 A9. The lead byte gives 0x03, and (0x03 << 6) | (0xA9 & 0x3F) = 0xC0 |
    // 0x29 = 0xE9.
    for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    length = n;
    return c;
}

// Works on byte offsets. The returned view points into `s`, so it must not outlive the caller's
// text.
std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t length = 0;
        if (!is_white_space(decode_at(s, begin, length))) break;
        begin += length;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t length = 0;
        // If decoding from that start does not end exactly at `end` (a malformed tail), the loop
        // stops instead of cutting the text mid-sequence.
        if (!is_white_space(decode_at(s, start, length)) || start + length != end) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

std::string clean_attribute_value(std::string_view text) {
    // Empty text, or text made only of quotes, gives npos and so an empty result. Example: `" x "`
    // loses its quotes, then its spaces, and becomes `x`. Quotes behind the white space, as in `
    // "x" `, stay, because quotes are stripped before the trim.
    std::size_t begin = text.find_first_not_of('"');
    if (begin == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of('"');
    std::string_view cleaned = trim_white_space(text.substr(begin, end - begin + 1));
    // Compared after cleaning, so `"null"` and ` null ` both become empty.
    if (cleaned == "null") return {};
    return std::string(cleaned);
}

// Stops at the first quote after the marker, so an escaped quote inside the contents ends the
// result early.
std::string extract_cfstring_content(std::string_view description) {
    constexpr std::string_view marker = "contents = \"";
    auto at = description.find(marker);
    if (at == std::string_view::npos) return {};
    auto start = at + marker.size();
    auto close = description.find('"', start);
    if (close == std::string_view::npos) return {};
    return std::string(description.substr(start, close - start));
}

// Substring tests only: any text that merely contains "{contents =" or "0x1ee" is also reported as
// debug output.
bool is_cf_debug_output(std::string_view text) {
    return text.starts_with("<CF") || text.starts_with("CFString") || text.find("0x1ee") != std::string_view::npos ||
           text.find("{contents =") != std::string_view::npos;
}

std::string number_text(pd::Number number) {
    double x = number.value;
    // Whole numbers below about 9.2e18 in magnitude fit in int64_t and print without decimals:
    // 50.0 gives "50" and -5.0 gives "-5". Others print with two decimals: 0.5 gives "0.50". NaN
    // and infinities fail the isfinite test and go to the fixed format.
    if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 9.2e18) {
        return fmt::format("{}", static_cast<std::int64_t>(x));
    }
    return fmt::format("{:.2f}", x);
}

// Empty for a failed read and for a non-text read alike. An empty string read gives `""`.
std::string quoted_text(const pd::Read& read) {
    const std::string* s = pd::as_text(read);
    if (!s) return {};
    std::string quoted;
    quoted.reserve(s->size() + 2);
    quoted += '"';
    quoted += *s;
    quoted += '"';
    return quoted;
}

// The quotes quoted_text adds are removed again by clean_attribute_value. In the marker case,
// extract_cfstring_content takes the text up to the next quote.
std::string attribute_text(const pd::Read& read) {
    std::string quoted = quoted_text(read);
    if (quoted.find("contents = \"") != std::string::npos) return extract_cfstring_content(quoted);
    return clean_attribute_value(quoted);
}

std::string string_content(const pd::Read& read) {
    const std::string* s = pd::as_text(read);
    return s ? *s : std::string();
}

std::string number_content(const pd::Read& read) {
    if (const auto* n = pd::as_number(read)) return number_text(*n);
    // Flags come after numbers. Any other kind of read gives empty text.
    if (const bool* b = pd::as_flag(read)) return *b ? "true" : "false";
    return {};
}

std::string value_text(const pd::Read& read) {
    if (const std::string* s = pd::as_text(read)) return *s;
    return number_content(read);
}

namespace {

constexpr std::string_view kSecureRole = "AXSecureTextField";

// A substring test, so any role or subrole text that contains AXSecureTextField counts.
bool names_secure_role(const pd::Read& read) {
    const std::string* text = pd::as_text(read);
    return text && text->contains(kSecureRole);
}

}  // namespace

// Reads AXRole and, only when the role does not name the secure role, AXSubrole as well.
bool is_secure_field(pd::Desktop& desktop, const pd::Element& element) {
    return names_secure_role(desktop.attribute(element, "AXRole")) ||
           names_secure_role(desktop.attribute(element, "AXSubrole"));
}

pd::Read read_value(pd::Desktop& desktop, const pd::Element& element) {
    auto value = desktop.attribute(element, "AXValue");
    // The secure test is made only when a value was read. A failed read is passed on with its own
    // error.
    if (value && is_secure_field(desktop, element)) return std::unexpected(pd::ErrorCode::no_value);
    return value;
}

pd::Read read_value(pd::Desktop& desktop, const pd::Element& element, std::string_view role) {
    auto value = desktop.attribute(element, "AXValue");
    // The caller's role replaces a fresh AXRole read. The AXSubrole is still read when a value is
    // present and the role does not name the secure role.
    if (value && (role.contains(kSecureRole) || names_secure_role(desktop.attribute(element, "AXSubrole"))))
        return std::unexpected(pd::ErrorCode::no_value);
    return value;
}

std::string read_role(pd::Desktop& desktop, const pd::Element& element) {
    // An unreadable or non-text role becomes "" through quoted_text, and the quotes are then
    // cleaned off.
    return clean_attribute_value(quoted_text(desktop.attribute(element, "AXRole")));
}

std::vector<pd::Element> read_children(pd::Desktop& desktop, const pd::Element& element) {
    auto read = desktop.attribute(element, "AXChildren");
    if (!read) return {};
    // A read that succeeds but is not an element list also gives no children.
    if (auto* list = std::get_if<std::vector<pd::Element>>(&*read)) return std::move(*list);
    return {};
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
