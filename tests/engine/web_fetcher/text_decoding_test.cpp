#include "engine/web_fetcher/text_decoding.hpp"

#include <gtest/gtest.h>

namespace {

using engine::web_fetcher::decode_page_text;

struct DecodeCase {
    const char* name;
    std::string body;
    std::string content_type;
    std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class PageDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(PageDecoding, Decodes) {
    EXPECT_EQ(decode_page_text(GetParam().body, GetParam().content_type), GetParam().text);
}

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
        DecodeCase{"charset_only_as_a_parameter", "\xE9", "text/charset=latin1", "\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
