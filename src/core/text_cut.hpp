#pragma once
// Shortened texts for prompts, rows and logs: a text within its limit stays
// whole, a longer one is cut on a character boundary and marked with "...".
// Every cut masks the run's typed secrets (core/typed_secrets.hpp) before it
// cuts, so no cut keeps the first part of a secret where no mask would find it;
// a text kept whole is left as it is (the sinks mask it where it is written).

#include <cstddef>
#include <string>
#include <string_view>

namespace core::text_cut {

// At most `max_bytes` bytes of whole characters, with no mark of the cut.
std::string head_bytes(std::string_view text, std::size_t max_bytes);
// At most `max_bytes` bytes of whole characters, then "..." when anything was cut.
std::string bytes_with_ellipsis(std::string_view text, std::size_t max_bytes);
// The first `max_chars` characters, then "..." when anything was cut.
std::string chars_with_ellipsis(std::string_view text, std::size_t max_chars);

// The bytes of outside text (a model reply, a page) echoed back into a row, an
// event or a prompt: no echo needs more to say what was received.
inline constexpr std::size_t kEchoBytes = 2000;
// Such an echo: the text whole when within `max_bytes`, else its first
// `max_bytes` bytes of whole characters and "... [{size} bytes in all]".
std::string echo(std::string_view text, std::size_t max_bytes = kEchoBytes);
// The same for bytes that need not be UTF-8 (a service's error body): invalid
// sequences of the kept prefix become U+FFFD; the length named is the bytes'.
// Only the prefix is decoded, so a body of any size costs the same.
std::string echo_bytes(std::string_view bytes, std::size_t max_bytes = kEchoBytes);
// An echo of a text shown in a changed form (its secrets masked): cut as echo
// cuts `shown`, but naming `whole_bytes`, the length of the text itself.
std::string echo_of(std::string_view shown, std::size_t whole_bytes, std::size_t max_bytes = kEchoBytes);

}  // namespace core::text_cut
