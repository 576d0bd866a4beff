// Arbitrary bytes as the browser's reply to a console capture. Whatever the
// bytes: the reader gives a list or a parse error, and the list formats within
// its bounds as valid UTF-8 when the messages were.
#include "core/utf8.hpp"
#include "engine/browser_console/browser_console.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto messages = engine::browser_console::read_capture_reply(fuzz::as_text(data, size));
    if (!messages) {
        FUZZ_CHECK(messages.error().starts_with("JSON parse error: "));
        return 0;
    }
    const std::string text = engine::browser_console::format_console_errors(*messages);
    FUZZ_CHECK(messages->empty() == text.empty());
    FUZZ_CHECK(text.size() <= 6'000 + std::string_view("\n... (truncated)").size());
    FUZZ_CHECK(core::utf8::is_valid(text));
    return 0;
}
