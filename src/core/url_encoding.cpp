/*
 * Percent-encodes text for URLs and form bodies and reads query strings back. percent_encode and
 * join_pairs build outgoing text. split_query cuts a query at "&" and "=" and form-decodes each
 * side through decode, and query_value walks split_query's result for a key. decode is the one
 * decoder behind both the path and form forms, and its flag chooses whether "+" means a blank.
 */
#include "core/url_encoding.hpp"

#include "core/hex_digit.hpp"

namespace core::url_encoding {
namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// "%XX" as the byte; a "+" as a blank only in form values.
std::string decode(std::string_view text, bool plus_is_blank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+' && plus_is_blank) {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 &&
                   hex_digit_value(text[i + 2]) >= 0) {
            // The two digits give one byte from 0 to 255: "%2F" is 2 * 16 + 15 = 47, the byte "/".
            out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
            // Skips the two hex digits here; the loop's ++i then moves past the second.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string form_decode(std::string_view text) { return decode(text, true); }

}  // namespace

std::string percent_encode(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The unsigned byte keeps bytes above 0x7F in range 0x80..0xFF, so both halves index
        // kDigits from 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        if (is_unreserved(byte)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // The high half first, then the low: a blank (0x20) becomes "%20", byte 0xE9 becomes
            // "%E9".
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 0x0F]);
        }
    }
    return out;
}

std::string percent_decode(std::string_view text) { return decode(text, false); }

std::string join_pairs(const Pairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // The "&" goes only between pairs, so an empty list gives an empty string.
        if (!out.empty()) out.push_back('&');
        out += name;
        out.push_back('=');
        out += percent_encode(value);
    }
    return out;
}

Pairs split_query(std::string_view query) {
    Pairs pairs;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view part = query.substr(0, end);
        // Empty parts from "a=1&&b=2", or a leading or trailing "&", add no pair.
        if (!part.empty()) {
            const auto equals = part.find('=');
            pairs.emplace_back(
                form_decode(part.substr(0, equals)),
                equals == std::string_view::npos ? std::string() : form_decode(part.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        // Drops the part and its "&"; "a=1&" leaves an empty view and the loop ends.
        query.remove_prefix(end + 1);
    }
    return pairs;
}

std::optional<std::string> query_value(std::string_view target, std::string_view name) {
    const auto question = target.find('?');
    // Without "?" there is no query at all, which differs from a key present with an empty value.
    if (question == std::string_view::npos) return std::nullopt;
    std::optional<std::string> value;
    // Every matching key overwrites the last, so "?a=1&a=2" gives "2".
    for (auto& [key, decoded] : split_query(target.substr(question + 1)))
        if (key == name) value = std::move(decoded);
    return value;
}

}  // namespace core::url_encoding
