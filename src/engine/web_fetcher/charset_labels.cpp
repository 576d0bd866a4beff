/*
 * Maps a charset label that a page names to the decoder that reads its bytes, by a linear scan of
 * a fixed table of label lists. encoding_for_label trims and ASCII-lower-cases the label, then
 * asks lists for a whole-word match in each entry's blank-separated labels. It returns the decoder
 * of the first entry that lists the key. web_encodings exposes the same table, in which a decoder
 * may appear under more than one entry.
 */
#include "engine/web_fetcher/charset_labels.hpp"

#include <array>

#include "core/ascii_case.hpp"

namespace engine::web_fetcher {
namespace {

// Where glibc's converter of the same name reads a few bytes otherwise, the
// nearest one that reads them as browsers do stands instead (windows-1252 for
// latin1 and ascii, GB18030 for gbk, CP932 for Shift_JIS, CP949 for EUC-KR,
// BIG5-HKSCS for Big5).
constexpr std::array<WebEncoding, 40> kEncodings{{
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    // ISO-8859-8-I: the same bytes, logical order.
    {"ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "koi8-ru koi8-u"},
    {"MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {"CP874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"CP1250", "cp1250 windows-1250 x-cp1250"},
    {"CP1251", "cp1251 windows-1251 x-cp1251"},
    {"CP1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"CP1253", "cp1253 windows-1253 x-cp1253"},
    {"CP1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {"CP1255", "cp1255 windows-1255 x-cp1255"},
    {"CP1256", "cp1256 windows-1256 x-cp1256"},
    {"CP1257", "cp1257 windows-1257 x-cp1257"},
    {"CP1258", "cp1258 windows-1258 x-cp1258"},
    {"MAC-UK", "x-mac-cyrillic x-mac-ukrainian"},
    {"GB18030", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"GB18030", "gb18030"},
    {"BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"CP932", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
     "windows-949"},
    {kReplacementDecoder, "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {kUserDefinedDecoder, "x-user-defined"},
}};

// Whole-word match in a blank-separated list: for "l2 latin2" and "latin2", the piece "l2" fails,
// the prefix "l2 " is dropped, and the last piece, cut with npos, matches; "latin" matches neither
// piece.
bool lists(std::string_view labels, std::string_view wanted) {
    while (!labels.empty()) {
        const auto blank = labels.find(' ');
        if (labels.substr(0, blank) == wanted) return true;
        if (blank == std::string_view::npos) break;
        labels.remove_prefix(blank + 1);
    }
    return false;
}

// The five ASCII white-space characters; a vertical tab is not among them and is kept.
bool is_label_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

// Returns a view into the argument's own characters, so the result is valid only while they are.
std::string_view trim_label(std::string_view text) {
    while (!text.empty() && is_label_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_label_space(text.back())) text.remove_suffix(1);
    return text;
}

// All 40 entries in table order, with the static table's lifetime; ISO-8859-8 and GB18030 each
// appear twice.
std::span<const WebEncoding> web_encodings() { return kEncodings; }

std::optional<std::string_view> encoding_for_label(std::string_view label) {
    // The key is an owned copy, so the returned decoder view points into the static table, never
    // into the label.
    const std::string key = core::ascii_case::to_lower(trim_label(label));
    // An empty key, or one with an inner blank, is refused before the scan, since a key with a
    // blank could never equal one blank-separated piece; " Latin1\t" becomes "latin1" and maps to
    // CP1252.
    if (key.empty() || key.find(' ') != std::string::npos) return std::nullopt;
    // Linear over all entries; the first entry whose list holds the key decides.
    for (const auto& encoding : kEncodings)
        if (lists(encoding.labels, key)) return encoding.decoder;
    return std::nullopt;
}

}  // namespace engine::web_fetcher
