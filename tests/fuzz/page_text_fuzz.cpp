// Arbitrary page bytes through decoding, title and readable text. Whatever the
// bytes and the charset label: the decoded text is valid UTF-8, and so are the
// title and the readable text, which never start or end with white space.
#include "core/utf8.hpp"
#include "engine/web_fetcher/readable_text.hpp"
#include "engine/web_fetcher/text_decoding.hpp"
#include "fuzz_check.hpp"

namespace {

constexpr const char* kContentTypes[] = {"text/html",          "text/html; charset=latin1",
                                         "text/html; charset=shift_jis", "text/html; charset=utf-16le",
                                         "text/html; charset=gbk", "text/html; charset=euc-kr"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const char* content_type = kContentTypes[size == 0 ? 0 : data[0] % std::size(kContentTypes)];
    const std::string text = engine::web_fetcher::decode_page_text(bytes, content_type);
    FUZZ_CHECK(core::utf8::is_valid(text));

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
