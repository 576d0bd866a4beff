// Arbitrary page bytes through decoding, title and readable text. Whatever the
// bytes and the charset label: the decoded text is valid UTF-8 of at most three
// bytes for each byte of the body (a decoder never reads past the body), and
// the title and the readable text are valid UTF-8 that never starts or ends
// with white space.
//
// The input is a charset label, a line feed and the body; an input without a
// line feed is a body sent without a label.
#include <string>
#include <string_view>

#include "core/utf8.hpp"
#include "engine/web_fetcher/readable_text.hpp"
#include "engine/web_fetcher/text_decoding.hpp"
#include "fuzz_check.hpp"

namespace {

struct Page {
    std::string content_type = "text/html";
    std::string_view body;
};

Page split_page(std::string_view input) {
    const auto line_end = input.find('\n');
    if (line_end == std::string_view::npos) return {.body = input};
    return {"text/html; charset=" + std::string(input.substr(0, line_end)), input.substr(line_end + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Page page = split_page(fuzz::as_text(data, size));
    const std::string text = engine::web_fetcher::decode_page_text(page.body, page.content_type);
    FUZZ_CHECK(core::utf8::is_valid(text));
    FUZZ_CHECK(text.size() <= 3 * page.body.size());

    const std::string title = engine::web_fetcher::extract_html_title(text);
    FUZZ_CHECK(core::utf8::is_valid(title));
    FUZZ_CHECK(core::utf8::trim(title) == title);

    const std::string readable = engine::web_fetcher::html_to_readable_text(text);
    FUZZ_CHECK(core::utf8::is_valid(readable));
    FUZZ_CHECK(core::utf8::trim(readable) == readable);
    // Every "<" of the page opens a tag that is dropped; one in the text comes from a reference.
    FUZZ_CHECK(readable.find('<') == std::string::npos || text.find('&') != std::string::npos);
    return 0;
}
