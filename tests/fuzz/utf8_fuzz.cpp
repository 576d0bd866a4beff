// Arbitrary bytes through the UTF-8 helpers. Whatever the bytes: the lossy
// decoding is valid UTF-8 and leaves valid text as it is, the code-point
// decoding agrees with it, and cuts and trims are pieces of the text that end
// on character boundaries.
#include <algorithm>

#include "core/utf8.hpp"
#include "fuzz_check.hpp"

namespace utf8 = core::utf8;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const std::size_t limit = size == 0 ? 0 : data[0] % 64;

    const std::string text = utf8::decode_lossy(bytes);
    FUZZ_CHECK(utf8::is_valid(text));
    FUZZ_CHECK(!utf8::is_valid(bytes) || text == bytes);
    FUZZ_CHECK(utf8::to_u32(bytes) == utf8::to_u32(text));
    FUZZ_CHECK(utf8::from_u32(utf8::to_u32(text)) == text);

    const std::string_view raw_cut = utf8::cut_bytes(bytes, limit);
    FUZZ_CHECK(raw_cut.size() <= limit || raw_cut.size() == bytes.size());
    FUZZ_CHECK(bytes.starts_with(raw_cut));

    const std::string_view cut = utf8::cut_bytes(text, limit);
    FUZZ_CHECK(std::string_view(text).starts_with(cut));
    FUZZ_CHECK(utf8::is_valid(cut));
    FUZZ_CHECK(cut.size() + 3 >= std::min(limit, text.size()));  // at most one character dropped

    const std::string_view first = utf8::first_chars(text, limit);
    FUZZ_CHECK(std::string_view(text).starts_with(first));
    FUZZ_CHECK(utf8::char_count(first) == std::min(limit, utf8::char_count(text)));

    const std::string_view trimmed = utf8::trim(text);
    FUZZ_CHECK(utf8::is_valid(trimmed));
    FUZZ_CHECK(std::string_view(text).find(trimmed) != std::string_view::npos);
    (void)utf8::trim(bytes);

    FUZZ_CHECK(utf8::is_valid(utf8::remove_white_space(text)));
    (void)utf8::remove_white_space(bytes);
    FUZZ_CHECK(utf8::is_valid(utf8::to_lower(bytes)));
    return 0;
}
