#pragma once
// Shortened texts for prompts, rows and logs: a text within its limit stays
// whole; a longer one is cut on a character boundary, marked where the caller
// wants a mark ("...", or a marker of its own written beside the cut).
//
// Every cut of the program goes through here, because a cut may leave a piece
// of a typed secret (core/typed_secrets.hpp) that no search for whole secrets
// finds. So a cut masks the run's secrets first; falls before a mask it would
// split, never inside one; and masks the piece of a secret it leaves at its own
// edge (the mask cannot tell a cut without a marker from the end of a text no
// cut touched, which keeps such bytes). A piece's mask may be longer than the
// piece: the cut then moves back so the result stays within its limit. A text
// kept whole is left as it is (the sinks mask it where it is written).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core::text_cut {

// At most `max_bytes` bytes of whole characters, with no mark of the cut.
std::string head_bytes(std::string_view text, std::size_t max_bytes);
// The first `max_chars` characters at most, with no mark of the cut.
std::string head_chars(std::string_view text, std::size_t max_chars);
// The last `max_bytes` bytes of whole characters at most, with no mark of the
// cut: a caller that shows it writes a marker before it ("..." + tail).
std::string tail_bytes(std::string_view text, std::size_t max_bytes);
// At most `max_bytes` bytes of whole characters, then "..." when anything was cut.
std::string bytes_with_ellipsis(std::string_view text, std::size_t max_bytes);
// The first `max_chars` characters, then "..." when anything was cut.
std::string chars_with_ellipsis(std::string_view text, std::size_t max_chars);
// What is left of an output whose middle was dropped:
// "{first}\n[... {dropped} bytes of output dropped ...]\n{last}".
std::string with_middle_dropped(std::string_view first, std::uint64_t dropped, std::string_view last);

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
