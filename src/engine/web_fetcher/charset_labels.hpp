#pragma once
// The charset labels a page may name, as browsers read them, each onto the
// decoder that reads its bytes: a glibc iconv converter name, or one of the two
// decoders iconv has no converter for (kReplacement, kUserDefined).

#include <optional>
#include <span>
#include <string_view>

namespace engine::web_fetcher {

// Labels of encodings that are refused on the web ("iso-2022-kr", "hz-gb-2312",
// ...): their whole text reads as one U+FFFD.
inline constexpr std::string_view kReplacementDecoder = "replacement";
// "x-user-defined": ASCII as itself, every byte from 0x80 as U+F780 + (byte - 0x80).
inline constexpr std::string_view kUserDefinedDecoder = "x-user-defined";

// One encoding of the web: the decoder that reads it and every label that
// names it, blank-separated.
struct WebEncoding {
    std::string_view decoder;
    std::string_view labels;
};

// Every encoding of the web, one entry per label list.
std::span<const WebEncoding> web_encodings();

// The label without ASCII white space (blank, tab, line feed, carriage return,
// form feed) at either end.
std::string_view trim_label(std::string_view label);

// The decoder of a label (ASCII white space around it ignored, letters in any
// ASCII case): "latin1" -> "CP1252", "koi8-r" -> "KOI8-R"; none when unknown.
std::optional<std::string_view> encoding_for_label(std::string_view label);

}  // namespace engine::web_fetcher
