#include "engine/web_fetcher/readable_text.hpp"

#include <gtest/gtest.h>

namespace {

using engine::web_fetcher::extract_html_title;
using engine::web_fetcher::html_to_readable_text;

struct TextCase {
    const char* name;
    std::string page;
    std::string text;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ReadableText : public testing::TestWithParam<TextCase> {};

TEST_P(ReadableText, Converts) { EXPECT_EQ(html_to_readable_text(GetParam().page), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Pages, ReadableText,
    testing::Values(
        TextCase{"script_with_content", "<script>var x = 1;</script>y", "y"},
        TextCase{"unclosed_capital_script_loses_its_tag", "a<SCRIPT src=x>b", "ab"},
        TextCase{"every_dropped_kind", "<style>s</style><nav>n</nav><header>h</header>t<footer>f</footer><noscript>x</noscript>",
                 "t"},
        TextCase{"names_match_as_prefixes", "<navbar>menu</nav>text", "text"},
        TextCase{"removal_joins_a_new_tag", "<scr<script>x</script>ipt>y</script>z", "z"},
        TextCase{"tags_become_blanks", "<p>a</p><p>b</p>", "a b"},
        TextCase{"references_after_stripping", "&amp;lt;b&amp;gt;", "<b>"},
        TextCase{"named_references", "&quot;a&quot; &#39;b&apos; &lt;c&gt;&nbsp;d", "\"a\" 'b' <c> d"},
        TextCase{"numeric_references", "&#65;&#x41;&#X41;&#x+41;", "AAAA"},
        TextCase{"numeric_reference_zero_and_astral", "&#x1F600;", "\xF0\x9F\x98\x80"},
        TextCase{"malformed_numeric_references_stay", "&#; &#x; &#123456789; &#xD800; &#12a;",
                 "&#; &#x; &#123456789; &#xD800; &#12a;"},
        TextCase{"crlf_counts_twice", "a\r\n\r\nb", "a\n\nb"},
        TextCase{"blanks_after_a_break_go", "a \n  b", "a \nb"},
        TextCase{"four_breaks_become_two", "a\n\n\n\nb", "a\n\nb"},
        TextCase{"tabs_and_blanks_fold", "a \t  b", "a b"},
        TextCase{"no_break_space", "a\xC2\xA0" "b", "a b"},
        TextCase{"outer_white_space_trimmed", "  \n<b>x</b>\n  ", "x"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(HtmlTitle, ReadsTheFirstTitleAsWritten) {
    struct Case {
        std::string page;
        std::string title;
    };
    const Case cases[] = {
        {"<html><TITLE lang=en>  Hello &amp; bye \n</Title>", "Hello &amp; bye"},
        {"<title>one</title><title>two</title>", "one"},
        {"<title>never closed", ""},
        {"<title", ""},
        {"no title", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(extract_html_title(c.page), c.title) << c.page;
}

}  // namespace
