#pragma once
// The markers the program writes beside a cut. The secret mask
// (core/secret_mask.hpp) reads each as a cut: a piece of a secret beside one is
// what a cut left of it, whenever the secret became known. A marker of a new
// kind is added here, or begins with an ellipsis (which may stand on a line of
// its own: "\n...[Output truncated]").

#include <string_view>

namespace core::cut_markers {

// "…" and "...", on either side of a cut.
inline constexpr std::string_view kEllipses[] = {"\xE2\x80\xA6", "..."};

// A marker that names how much was cut between its two parts.
struct Counted {
    std::string_view opening, closing;
};
// "[+120 chars trimmed": after a history result cut short.
inline constexpr Counted kCharsTrimmed{"[+", " chars trimmed"};
// "\n[... 300 bytes of output dropped ...]\n": between the head and tail kept of an output.
inline constexpr Counted kOutputDropped{"\n[... ", " bytes of output dropped ...]\n"};
inline constexpr Counted kCounted[] = {kCharsTrimmed, kOutputDropped};

// After the entries that trimming kept in the working memory.
inline constexpr std::string_view kEarlierEntries =
    "\n══ EARLIER ENTRIES (trimmed from working memory; full data in long-term log) ══\n";

}  // namespace core::cut_markers
