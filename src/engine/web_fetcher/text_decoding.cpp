#include "engine/web_fetcher/text_decoding.hpp"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/ascii_case.hpp"
#include "core/utf8.hpp"
#include "engine/web_fetcher/charset_labels.hpp"

namespace engine::web_fetcher {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_parameter_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct IconvCloser {
    iconv_t handle;
    ~IconvCloser() { iconv_close(handle); }
};

// The least a malformed sequence is skipped by: a whole code unit, so that
// the units after it stay in step.
std::size_t code_unit_size(std::string_view encoding) { return encoding.starts_with("UTF-16") ? 2 : 1; }

// The bytes through iconv. A malformed sequence becomes U+FFFD and decoding
// goes on after its first code unit, in the shift state the converter is in;
// a sequence cut off at the end becomes one U+FFFD.
std::string convert(std::string_view bytes, std::string_view encoding) {
    const iconv_t handle = iconv_open("UTF-8", std::string(encoding).c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return core::utf8::decode_lossy(bytes);
    IconvCloser closer{handle};
    const std::size_t unit = code_unit_size(encoding);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::array<char, 16384> buffer;
    while (in_left > 0) {
        char* write = buffer.data();
        std::size_t out_left = buffer.size();
        const std::size_t done = iconv(handle, &in, &in_left, &write, &out_left);
        const int error = errno;
        out.append(buffer.data(), buffer.size() - out_left);
        if (done != static_cast<std::size_t>(-1) || error == E2BIG) continue;
        out.append(kReplacement);
        if (error == EINVAL) break;
        // EILSEQ. Some converters step over the malformed bytes themselves,
        // up to the end of the input.
        const std::size_t skip = std::min(unit, in_left);
        in += skip;
        in_left -= skip;
    }
    return out;
}

// Bytes from 0x80 map onto the private-use block at U+F780.
std::string decode_user_defined(std::string_view bytes) {
    std::u32string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(byte < 0x80 ? char32_t{byte} : char32_t{0xF780} + (byte - 0x80));
    }
    return core::utf8::from_u32(text);
}

}  // namespace

std::string_view charset_parameter(std::string_view content_type) {
    const std::string lower = core::ascii_case::to_lower(content_type);
    for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
        // Only a parameter name: after the type's ";" and blanks.
        std::size_t before = at;
        while (before > 0 && is_parameter_space(lower[before - 1])) --before;
        if (before == 0 || lower[before - 1] != ';') continue;
        std::size_t value = at + 7;
        while (value < lower.size() && is_parameter_space(lower[value])) ++value;
        if (value >= lower.size() || lower[value] != '=') continue;
        ++value;
        while (value < lower.size() && is_parameter_space(lower[value])) ++value;
        std::string_view rest = content_type.substr(value);
        if (rest.starts_with('"')) {
            rest.remove_prefix(1);
            return trim_label(rest.substr(0, rest.find('"')));
        }
        return trim_label(rest.substr(0, rest.find(';')));
    }
    return {};
}

std::string decode_page_text(std::string_view body, std::string_view content_type) {
    if (body.starts_with("\xEF\xBB\xBF")) return core::utf8::decode_lossy(body.substr(3));
    if (body.starts_with("\xFF\xFE")) return convert(body.substr(2), "UTF-16LE");
    if (body.starts_with("\xFE\xFF")) return convert(body.substr(2), "UTF-16BE");
    const auto encoding = encoding_for_label(charset_parameter(content_type)).value_or(kUtf8);
    if (encoding == kUtf8) return core::utf8::decode_lossy(body);
    if (encoding == kReplacementDecoder) return body.empty() ? std::string() : std::string(kReplacement);
    if (encoding == kUserDefinedDecoder) return decode_user_defined(body);
    return convert(body, encoding);
}

}  // namespace engine::web_fetcher
