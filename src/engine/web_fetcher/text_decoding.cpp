#include "engine/web_fetcher/text_decoding.hpp"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/ascii_case.hpp"
#include "core/utf8.hpp"

namespace engine::web_fetcher {
namespace {

constexpr std::string_view kUtf8 = "UTF-8";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Labels as browsers read them, onto the glibc converter that decodes the same
// bytes. "latin1", "ascii" and "iso-8859-1" all mean windows-1252 on the web.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kLabels{{
    {"utf-8", kUtf8},
    {"utf8", kUtf8},
    {"unicode-1-1-utf-8", kUtf8},
    {"windows-1252", "CP1252"},
    {"cp1252", "CP1252"},
    {"x-cp1252", "CP1252"},
    {"latin1", "CP1252"},
    {"l1", "CP1252"},
    {"ascii", "CP1252"},
    {"us-ascii", "CP1252"},
    {"iso-8859-1", "CP1252"},
    {"iso8859-1", "CP1252"},
    {"iso_8859-1", "CP1252"},
    {"gbk", "GB18030"},
    {"gb2312", "GB18030"},
    {"x-gbk", "GB18030"},
    {"gb18030", "GB18030"},
    {"shift_jis", "CP932"},
    {"shift-jis", "CP932"},
    {"sjis", "CP932"},
    {"ms_kanji", "CP932"},
    {"windows-31j", "CP932"},
    {"x-sjis", "CP932"},
    {"euc-jp", "EUC-JP"},
    {"x-euc-jp", "EUC-JP"},
    {"big5", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS"},
    {"euc-kr", "CP949"},
    {"ks_c_5601-1987", "CP949"},
    {"windows-949", "CP949"},
    {"utf-16", "UTF-16LE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"unicodefffe", "UTF-16BE"},
}};

bool is_label_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim_label(std::string_view text) {
    while (!text.empty() && is_label_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_label_space(text.back())) text.remove_suffix(1);
    return text;
}

struct IconvCloser {
    iconv_t handle;
    ~IconvCloser() { iconv_close(handle); }
};

// The bytes through iconv; each byte it cannot convert becomes U+FFFD.
std::string convert(std::string_view bytes, std::string_view encoding) {
    const iconv_t handle = iconv_open("UTF-8", std::string(encoding).c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return core::utf8::decode_lossy(bytes);
    IconvCloser closer{handle};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::array<char, 16384> buffer;
    while (in_left > 0) {
        char* write = buffer.data();
        std::size_t out_left = buffer.size();
        const std::size_t done = iconv(handle, &in, &in_left, &write, &out_left);
        out.append(buffer.data(), buffer.size() - out_left);
        if (done != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ (a malformed sequence) or EINVAL (one cut off at the end).
        out.append(kReplacement);
        ++in;
        --in_left;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace

std::optional<std::string_view> encoding_for_label(std::string_view label) {
    const std::string key = core::ascii_case::to_lower(trim_label(label));
    const auto found = std::ranges::find(kLabels, std::string_view(key), &std::pair<std::string_view, std::string_view>::first);
    if (found == kLabels.end()) return std::nullopt;
    return found->second;
}

std::string_view charset_parameter(std::string_view content_type) {
    const std::string lower = core::ascii_case::to_lower(content_type);
    for (std::size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
        // Only a parameter name: after the type's ";" and blanks.
        std::size_t before = at;
        while (before > 0 && is_label_space(lower[before - 1])) --before;
        if (before == 0 || lower[before - 1] != ';') continue;
        std::size_t value = at + 7;
        while (value < lower.size() && is_label_space(lower[value])) ++value;
        if (value >= lower.size() || lower[value] != '=') continue;
        ++value;
        while (value < lower.size() && is_label_space(lower[value])) ++value;
        std::string_view rest = content_type.substr(value);
        if (rest.starts_with('"')) {
            rest.remove_prefix(1);
            return rest.substr(0, rest.find('"'));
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
    return convert(body, encoding);
}

}  // namespace engine::web_fetcher
