/*
 * Tests how HTML pages become readable text and how a page title is read. A table of named page
 * and text pairs drives html_to_readable_text through a parameterized suite, and a second table
 * checks extract_html_title. To test element removal, a slow reference remover runs first and its
 * output then goes through the real converter. On random pages built from tag fragments, that
 * result must equal converting the page directly. A last test checks that a stop requested before
 * the call returns nullopt instead of text.
 */
#include "engine/web_fetcher/readable_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <stop_token>

namespace {

using engine::web_fetcher::extract_html_title;
using engine::web_fetcher::html_to_readable_text;

// The name doubles as the generated test name, so it must be unique and made only of letters,
// digits and underscores.
struct TextCase {
    const char* name;
    std::string page;
    std::string text;
};

// GoogleTest calls this to print a failing parameter, so a failure shows the case name instead of
// raw struct bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ReadableText : public testing::TestWithParam<TextCase> {};

TEST_P(ReadableText, Converts) { EXPECT_EQ(html_to_readable_text(GetParam().page), GetParam().text); }

// In removal_joins_a_new_tag, erasing "<script>x</script>" joins "<scr" and "ipt>" into a new
// "<script>y</script>", which is erased in turn, leaving "z". In references_after_stripping,
// "&amp;lt;" decodes only once, to "&lt;" and not to "<".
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

// The first title is taken, and tag names match in any case. Blanks are trimmed but references
// stay as written. A title that is never closed, or an opening tag cut before its ">", gives an
// empty string.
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
    // Streaming the page into the message names the case that failed.
    for (const auto& c : cases) EXPECT_EQ(extract_html_title(c.page), c.title) << c.page;
}

// Element removal as the slow and obvious loop: find the first opening tag,
// remove through its closing tag (else through the opening tag's ">"), and
// start over from the beginning; the fast one must agree with it everywhere.
std::string drop_elements_slowly(std::string text) {
    // Only the text is lowercased, so every needle must already be lowercase. The result is npos
    // when no full match fits between from and the end.
    const auto find = [&](std::string_view needle, std::size_t from) {
        for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
            bool match = true;
            for (std::size_t i = 0; match && i < needle.size(); ++i)
                match = std::tolower(static_cast<unsigned char>(text[at + i])) == needle[i];
            if (match) return at;
        }
        return std::string::npos;
    };
    // Each kind is removed completely before the next kind is searched for.
    for (std::string name : {"script", "style", "nav", "header", "footer", "noscript"}) {
        while (true) {
            // The search restarts at 0 after every erase, because an erase can join pieces before
            // it into a new opening tag.
            const std::size_t start = find("<" + name, 0);
            if (start == std::string::npos) break;
            std::size_t end = find("</" + name + ">", start);
            if (end != std::string::npos) {
                // This skips past the closing tag, which is the name plus three bytes for "</" and
                // ">". For "nav", "</nav>" spans 6 bytes.
                end += name.size() + 3;
            } else {
                end = find(">", start);
                // An opening with no closing tag and no ">" anywhere after it stays, and this
                // kind's loop ends.
                if (end == std::string::npos) break;
                ++end;
            }
            text.erase(start, end - start);
        }
    }
    return text;
}

TEST(ReadableTextRemoval, AgreesWithTheObviousLoopOnPagesMadeOfTagPieces) {
    // Pieces that open, close, split and rejoin tags of several dropped kinds.
    const std::array<std::string_view, 16> pieces = {"<script", "</script>", "<scr", "ipt>", "</scr", "SCRIPT",
                                                     ">",       "<",         "x",    "<nav", "</nav>", "<Style",
                                                     "</style>", "noscript", "</",   " "};
    // The fixed seed makes the 3000 pages identical on every run, so a failure can be repeated.
    std::mt19937 random(48);
    for (int page = 0; page < 3000; ++page) {
        std::string text;
        // Each page has 0 to 23 pieces.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        // Removal alone: strip the tags that are left as the page text does.
        EXPECT_EQ(html_to_readable_text(text), html_to_readable_text(drop_elements_slowly(text))) << text;
    }
}

TEST(ReadableTextRemoval, AStopEndsTheWorkWithoutAText) {
    std::stop_source stop;
    stop.request_stop();
    std::string page;
    for (int i = 0; i < 1000; ++i) page += "<script>";
    // The stop was requested before the call, so even 1000 unclosed openings yield nullopt and no
    // partial text. A default-constructed token never stops.
    EXPECT_EQ(html_to_readable_text(page, stop.get_token()), std::nullopt);
    EXPECT_EQ(html_to_readable_text("<p>text</p>", std::stop_token()), std::optional<std::string>("text"));
}

}  // namespace
