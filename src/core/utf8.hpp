#pragma once
// UTF-8 helpers. Case mapping and character classes follow Unicode (GLib).

#include <cstddef>
#include <string>
#include <string_view>

namespace core::utf8 {

bool is_valid(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal invalid subpart.
std::string decode_lossy(std::string_view bytes);
// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string_view cut_bytes(std::string_view text, std::size_t max_bytes);
// The last `max_bytes` bytes, starting at the first character boundary at or after that point.
std::string_view tail_bytes(std::string_view text, std::size_t max_bytes);
// The first `n` characters (code points).
std::string_view first_chars(std::string_view text, std::size_t n);
std::size_t char_count(std::string_view text);
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// The Unicode White_Space property (tabs, line breaks, spaces, NEL, no-break and
// the other Unicode spaces, line and paragraph separators).
bool is_white_space(char32_t c);
// `text` without any White_Space character, wherever it stands.
std::string remove_white_space(std::string_view text);
// `text` without White_Space at both ends.
std::string_view trim(std::string_view text);
// `text` without White_Space at its start (its end) only.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// True when the code point starting text is a letter or digit.
bool is_alphanumeric(char32_t c);
// README's word rule over one text: whether the characters either side of a
// byte go on one word. Letters (combining marks too) and decimal digits of any
// script do; anything else (punctuation, quotes, dashes, spaces, symbols of any
// script) parts words. Scripts written without spaces between words (Han,
// Hiragana, Katakana, Thai, Lao, Khmer, Myanmar) set a number or a word of
// another script straight against their words: a letter of one of them parts a
// word from a digit or from a letter of another script ("密码是4821" holds
// "4821" alone; "東京都" is one word, and so are "PIN1234" and "정보1234"). A
// letter or mark of no script of its own (Common or Inherited: "ー", "ｰ", "ﾞ",
// "ﾟ", the combining voiced sound marks) goes on the character before it and
// takes its script, however many of them stand in a row: "ナンバー4821" holds
// "4821" alone as "ナンバ4821" does.
//
// The script such a run takes is carried from one question to the next: asked
// at places in the text's order (or a few bytes back), the answers cost linear
// time in all, however long the run.
class WordRule {
public:
    explicit WordRule(std::string_view text) : text_(text) {}
    // Whether the characters before and at byte `at` (0 < at < the text's size) go on one word.
    bool one_word_at(std::size_t at);

private:
    // The script the word rule gives the character that ends just before `end`.
    int script_before(std::size_t end);

    std::string_view text_;
    // The last run of characters of no script of their own read back over,
    // [run_begin_, run_end_), and the script they take from the one before it.
    std::size_t run_begin_ = 0, run_end_ = 0;
    int carried_ = 0;
};

// The character that starts at byte `at` (below the text's size; U+FFFD where
// the bytes there are not one), and the one that ends just before byte `end`
// (above 0), read back over at most four bytes.
char32_t char_at(std::string_view text, std::size_t at);
char32_t char_before(std::string_view text, std::size_t end);
// Decodes the code points of valid UTF-8 text (invalid bytes decode as U+FFFD).
std::u32string to_u32(std::string_view text);
std::string from_u32(std::u32string_view text);
// The UTF-8 bytes of one code point (surrogates included, as escapes may spell them).
void append(std::string& out, char32_t c);
std::string encode(char32_t c);

}  // namespace core::utf8
