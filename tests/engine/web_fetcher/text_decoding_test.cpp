/*
 * Tests decode_page_text, which turns a page body into UTF-8. It chooses the decoder from a
 * byte-order mark or from the charset parameter of a Content-Type value. It also tests
 * encoding_for_label, which maps a charset label to a converter name. Named tables cover label
 * aliases, mark precedence and malformed input, where each bad unit becomes one U+FFFD and
 * decoding then resumes. A sweep over every entry of web_encodings checks that odd endings give
 * bounded, valid UTF-8. A last test opens each mapped converter through iconv to show this system
 * provides it.
 */
#include "engine/web_fetcher/text_decoding.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/utf8.hpp"
#include "engine/web_fetcher/charset_labels.hpp"

namespace {

using engine::web_fetcher::decode_page_text;
using engine::web_fetcher::encoding_for_label;

// content_type holds the whole header value, parameters included. name also becomes the test name.
struct DecodeCase {
    std::string name;
    std::string body;
    std::string content_type;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class PageDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(PageDecoding, Decodes) {
    EXPECT_EQ(decode_page_text(GetParam().body, GetParam().content_type), GetParam().text);
}

// All expected texts are UTF-8 bytes. A mark in the body overrides the label, and a label the
// table lacks leaves the body read as UTF-8. In "text/charset=latin1" the charset is not a
// parameter after ";", so it is ignored: the body is read as UTF-8 and its lone byte becomes a
// replacement.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PageDecoding,
    testing::Values(
        DecodeCase{"latin1_means_windows_1252", "caf\xE9 \x80", "text/html; charset=latin1", "caf\xC3\xA9 \xE2\x82\xAC"},
        DecodeCase{"quoted_label_any_case", "\x93", "text/html;Charset=\"ISO-8859-1\"", "\xE2\x80\x9C"},
        DecodeCase{"shift_jis", "\x93\xFA\x96\x7B", "text/html; charset=Shift_JIS", "\xE6\x97\xA5\xE6\x9C\xAC"},
        DecodeCase{"gbk_as_gb18030", "\xC4\xE3\xBA\xC3", "text/html; charset=gbk", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        DecodeCase{"euc_kr", "\xC7\xD1", "text/html; charset=euc-kr", "\xED\x95\x9C"},
        DecodeCase{"utf16le_bom_beats_label", std::string("\xFF\xFEh\0i\0", 6), "text/html; charset=shift_jis", "hi"},
        DecodeCase{"utf16be_bom", std::string("\xFE\xFF\0h", 4), "", "h"},
        DecodeCase{"utf8_bom_dropped", "\xEF\xBB\xBFok", "text/html; charset=latin1", "ok"},
        DecodeCase{"bad_utf8_replaced", "a\xFF" "b", "text/html", "a\xEF\xBF\xBD" "b"},
        DecodeCase{"unknown_label_is_utf8", "\xC3\xA9", "text/html; charset=klingon", "\xC3\xA9"},
        DecodeCase{"cut_shift_jis_pair_replaced", "a\x93", "text/html; charset=sjis", "a\xEF\xBF\xBD"},
        DecodeCase{"charset_only_as_a_parameter", "\xE9", "text/charset=latin1", "\xEF\xBF\xBD"},
        // Cyrillic "При" in the single-byte encodings that name it differently.
        DecodeCase{"windows_1251", "\xCF\xF0\xE8", "text/html; charset=windows-1251", "\xD0\x9F\xD1\x80\xD0\xB8"},
        DecodeCase{"koi8_r", "\xF0\xD2\xC9", "text/html; charset=KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8"},
        DecodeCase{"ibm866", "\x8F\xE0\xA8", "text/html; charset=cp866", "\xD0\x9F\xD1\x80\xD0\xB8"},
        DecodeCase{"iso_8859_5_by_its_old_name", "\xBF\xE0\xD8", "text/html; charset=cyrillic",
                   "\xD0\x9F\xD1\x80\xD0\xB8"},
        // "ł" and "€" where the Central European and Western tables differ.
        DecodeCase{"iso_8859_2", "\xB3", "text/html; charset=latin2", "\xC5\x82"},
        DecodeCase{"windows_1250", "\xB3\x80", "text/html; charset=x-cp1250", "\xC5\x82\xE2\x82\xAC"},
        DecodeCase{"iso_8859_15", "\xA4", "text/html; charset=l9", "\xE2\x82\xAC"},
        DecodeCase{"iso_8859_8_i", "\xF9", "text/html; charset=iso-8859-8-i", "\xD7\xA9"},
        DecodeCase{"windows_874_for_tis_620", "\xA1", "text/html; charset=tis-620", "\xE0\xB8\x81"},
        DecodeCase{"macintosh", "\x8E", "text/html; charset=mac", "\xC3\xA9"},
        DecodeCase{"label_with_blanks_inside_quotes", "\xF0", "text/html; charset=\" koi8-u \"", "\xD0\x9F"},
        DecodeCase{"refused_encoding_reads_as_one_replacement", "\x1B$)Cabc", "text/html; charset=iso-2022-kr",
                   "\xEF\xBF\xBD"},
        DecodeCase{"user_defined", "a\x80\xFF", "text/html; charset=x-user-defined", "a\xEF\x9E\x80\xEF\x9F\xBF"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// The UTF-8 encoding of U+FFFD, the replacement character.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// One bad unit becomes U+FFFD; what follows it decodes as it would without it.
std::vector<DecodeCase> malformed_input_cases() {
    using namespace std::string_literals;
    // A std::string copy, so "+" can build the expected texts.
    const std::string fffd(kReplacement);
    // The s suffix keeps the embedded NUL bytes that a plain literal would end at when it becomes
    // a std::string. The "utf-16" label case expects the same text as the little-endian ones.
    std::vector<DecodeCase> cases{
        {"utf16le_lone_low_surrogate", "A\0\x00\xDC" "B\0C\0"s, "text/html; charset=utf-16le", "A" + fffd + "BC"},
        {"utf16le_lone_high_surrogate", "A\0\x00\xD8" "B\0C\0"s, "text/html; charset=utf-16", "A" + fffd + "BC"},
        {"utf16le_bom_lone_low_surrogate", "\xFF\xFE" "A\0\x00\xDC" "B\0C\0"s, "", "A" + fffd + "BC"},
        {"utf16be_lone_low_surrogate", "\0A\xDC\x00\0B\0C"s, "text/html; charset=utf-16be", "A" + fffd + "BC"},
        {"utf16be_bom_lone_high_surrogate", "\xFE\xFF\0A\xD8\x00\0B\0C"s, "", "A" + fffd + "BC"},
        {"utf16le_high_surrogate_cut_off", "A\0\x00\xD8"s, "text/html; charset=utf-16le", "A" + fffd},
        {"utf16le_odd_last_byte", "A\0B"s, "text/html; charset=utf-16le", "A" + fffd},
        // 亜, a byte no table holds, 亜 again in the same two-byte mode, then ASCII.
        {"iso_2022_jp_keeps_its_mode", "\x1B$B\x30\x21\x80\x30\x21\x1B(BA", "text/html; charset=iso-2022-jp",
         "\xE4\xBA\x9C" + fffd + "\xE4\xBA\x9C" "A"},
        {"gb18030_four_byte_sequence_cut_off", "A\x81\x30\x81", "text/html; charset=gb18030", "A" + fffd},
    };
    // "A", the hanja 牆, then a pair no table holds, which the converter steps
    // over itself up to the end of the body.
    for (const char* label : {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
                              "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}) {
        // Test names allow only letters, digits and underscores, so every other character becomes
        // "_". For example, "ks_c_5601-1987" gives "korean_invalid_tail_ks_c_5601_1987".
        std::string name = "korean_invalid_tail_" + std::string(label);
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                        '_');
        // Every alias gets the same body and must give the same text, so all of them reach one
        // decoder.
        cases.push_back({name, "\x41\xED\xED\xA2\xE8", std::string("text/html; charset=") + label,
                         "A\xE7\x89\x86" + fffd});
    }
    return cases;
}

// This is a second instantiation of the same suite. Its prefix keeps its test names apart from the
// Encodings cases.
INSTANTIATE_TEST_SUITE_P(MalformedInput, PageDecoding, testing::ValuesIn(malformed_input_cases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Every decoder, a page ending in each lone high byte or in a pair that some
// table lacks: the text stays within the body (a converter that stepped past
// it would read what lies after) and is valid UTF-8.
TEST(PageDecodingTails, EveryDecoderStopsAtTheEndOfTheBody) {
    using namespace std::string_literals;
    // The first five tails repeat endings from the malformed cases. Adding each byte from 0x80 to
    // 0xFF brings the total to 133 tails.
    std::vector<std::string> tails{"\xED\xED\xA2\xE8", "\xA2\xE8", "\x81\x30\x81", "\x1B$B\x30", "\x00\xD8"s};
    for (int byte = 0x80; byte <= 0xFF; ++byte) tails.emplace_back(1, static_cast<char>(byte));
    for (const auto& encoding : engine::web_fetcher::web_encodings()) {
        // labels is a space-separated list whose first word serves as the label. With no space,
        // find returns npos and substr keeps the whole string.
        const std::string label(encoding.labels.substr(0, encoding.labels.find(' ')));
        for (const auto& tail : tails) {
            const std::string body = "<p>ok</p>" + tail;
            const std::string text = decode_page_text(body, "text/html; charset=" + label);
            // Valid UTF-8 shows that every cut or unknown unit became a replacement and not stray
            // bytes.
            EXPECT_TRUE(core::utf8::is_valid(text)) << label;
            // At most three bytes of text for each byte of the body.
            EXPECT_LE(text.size(), 3 * body.size()) << label;
        }
    }
}

// A converter name this system lacks would fall back to UTF-8 without a word.
TEST(CharsetLabels, EveryEncodingOfTheWebHasAConverterHere) {
    // There is one label per encoding, often an alias, so the alias lookup is exercised along with
    // the converter name.
    const char* labels[] = {
        "utf8",         "ibm866",      "latin2",        "latin3",      "latin4",     "cyrillic",    "arabic",
        "greek",        "hebrew",      "logical",       "latin6",      "iso885913",  "iso885914",   "l9",
        "iso-8859-16",  "koi",         "koi8-ru",       "mac",         "dos-874",    "cp1250",      "cp1251",
        "ascii",        "cp1253",      "latin5",        "cp1255",      "cp1256",     "cp1257",      "cp1258",
        "x-mac-ukrainian", "chinese",  "gb18030",       "cn-big5",     "x-euc-jp",   "csiso2022jp", "ms932",
        "korean",       "unicodefffe", "ucs-2",
    };
    for (const char* label : labels) {
        const auto decoder = encoding_for_label(label);
        ASSERT_TRUE(decoder.has_value()) << label;
        // iconv_open returns (iconv_t)-1 when this system cannot convert from that name. Any
        // handle that did open is closed.
        const iconv_t handle = iconv_open("UTF-8", std::string(*decoder).c_str());
        EXPECT_NE(handle, reinterpret_cast<iconv_t>(-1)) << label << " -> " << *decoder;
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
    // Surrounding ASCII white space, such as space, tab or form feed, is dropped, and case is
    // ignored.
    EXPECT_EQ(encoding_for_label(" \tWINDOWS-1251\f"), std::optional<std::string_view>("CP1251"));
    // A refused encoding maps to kReplacementDecoder, not nullopt, which keeps it apart from an
    // unknown label.
    EXPECT_EQ(encoding_for_label("hz-gb-2312"), std::optional(engine::web_fetcher::kReplacementDecoder));
    // Lookup needs an exact alias: an empty label, an inner blank, extra characters or a bare
    // prefix such as "latin" all fail.
    for (const char* unknown : {"", "utf 8", "windows-1251x", "latin"})
        EXPECT_EQ(encoding_for_label(unknown), std::nullopt) << unknown;
}

}  // namespace
