#pragma once
// Finding given secrets in a text however it spells them, and showing each
// place as a mask with the secret's length: "[secure text, 4 chars]". The text
// is read twice, as written and with its JSON escapes decoded ("\u00e9", "\"",
// "\/", "\n", surrogate pairs), so a secret inside a JSON string is found in any
// spelling the string may use; the place masked is the spelling as written.
//
// Every secret is looked for in the same pass (one multi-pattern automaton): the
// time is linear in the text's length whatever the number of secrets, plus their
// total length once, to build.
//
// A short secret (fewer than kShortSecretBytes bytes: a PIN such as "1234") is
// masked where it stands on its own, not where a letter or digit of any script
// continues it ("12345", "order 912340", "PIN1234", "naïve", "janedoe2" of a
// password "janedoe"): such a word is other text that happens to hold the same
// characters, and a mask inside it would point out the secret in a word the
// reader may know. Punctuation, quotes, dashes and spaces of any script part
// words, and so does a letter of a script written without spaces where it meets
// a digit or a letter of another script ("密码是4821", "ナンバー4821", see
// utf8::WordRule). A longer secret is masked wherever it occurs. A secret of
// kShortSecretBytes letters and digits or more, a digit among them (a card
// number, an IBAN), is also masked where the text writes its characters in
// groups, each parted from the next by one separator (see ungrouped):
// "4111 1111 1111 1111" of "4111111111111111", "DE89.3704.0044" of
// "DE8937040044". The whole span becomes one mask with the secret's length.
//
// A mask names no more than the program writes in its form: "[secure text, N
// chars]" at most the combined length of the run's secrets (a run of secrets
// sharing bytes that covers more is shown as several masks side by side), "[N
// chars]" and "[text withheld, N bytes]" at most kLongestCountedText. Text in a
// mask's shape is taken for a mask only within those counts: a secret inside a
// mask is left alone (a short PIN "12" in "[secure text, 12 chars]"), a secret
// inside text that merely looks like one is masked ("[secure text, 4821
// chars]" of a PIN "4821" typed alone).
//
// A cut may leave a piece of a secret that no search for whole secrets finds. A
// run of kPieceBytes bytes or more of a secret (in either reading) is masked
// where a cut left it, in the direction the cut leaves one: a beginning of the
// secret where a kept head ends, an ending of it where a kept tail starts. A cut
// shows as a marker the program writes beside it (core/cut_markers.hpp: "…",
// "...", also after a line break, "[+N chars trimmed", ...); a cut without a
// marker is named by whoever made it (CutEnds). Elsewhere the same
// bytes are ordinary text ("johnsmith" of a password "johnsmith!2024", at the
// start or end of a text no cut touched too) and stay. A second walk of the text,
// backwards over the secrets reversed, finds the endings, so the time stays
// linear.
//
//   const std::vector<std::string> secrets{"s3cret!"};
//   core::SecretMask mask(secrets);
//   mask.masked(R"({"text": "s3cr\u0065t!"})")  // {"text": "[secure text, 7 chars]"}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/aho_corasick.hpp"

namespace core {

// Secrets shorter than this are masked only where they stand on their own.
inline constexpr std::size_t kShortSecretBytes = 8;
// The shortest piece of a secret masked beside a cut.
inline constexpr std::size_t kPieceBytes = 8;
// The largest text a "[N chars]" or "[text withheld, N bytes]" the program
// writes counts: what it counts is read from a model's reply or another outside
// text, none of which is read past 32 MiB (a reply body's limit).
inline constexpr std::size_t kLongestCountedText = std::size_t{32} << 20;

// "[secure text, N chars]": what stands in for a secret of `bytes` bytes.
std::string secure_text_mask(std::size_t bytes);

// The characters of a number written in groups without its separators, when
// `text` is one: groups of digits, or of an IBAN's letters and digits (two
// letters, two digits, then letters and digits, 15 or more in all), each parted
// from the next by one space (no-break, thin or narrow no-break too), "-", ".",
// "," or "'" ("4111 1111 1111 1111", "DE89 3704 0044 0532 0130 00"); none for
// any other text ("Pw-enter-8812").
std::optional<std::string> ungrouped(std::string_view text);

// The mask in `text` ("[secure text, 4 chars]", "[4 chars]", "[text withheld, 9
// bytes]") that a cut at byte `at` would split: its begin and end; none when a
// cut there splits none.
std::optional<std::pair<std::size_t, std::size_t>> mask_across(std::string_view text, std::size_t at);

// The ends of a text that a cut just made without writing a marker: the end of
// a kept head, the start of a kept tail.
struct CutEnds {
    bool start = false;
    bool end = false;
};

class SecretMask {
public:
    SecretMask() = default;
    // Empty secrets are left out. `run_secret_bytes`: the combined length of
    // every secret of the run, where that is more than these (a short secret
    // an earlier step knew); the largest count of a "[secure text, N chars]"
    // this mask takes for one the program wrote.
    explicit SecretMask(std::span<const std::string> secrets, std::size_t run_secret_bytes = 0);

    bool empty() const { return secrets_.empty(); }

    // `text` with every place of a secret masked, and the pieces beside its cut
    // markers and at the ends `cut` names. A stop makes the rest of the work
    // pointless: the whole text is then withheld ("[text withheld, N bytes]"),
    // never returned unmasked.
    std::string masked(std::string_view text, std::stop_token stop = {}, CutEnds cut = {}) const;

private:
    // What the secrets ending at a state of the automaton are.
    struct Ends {
        std::uint32_t longest_long = 0;  // the longest long secret ending here, 0 for none
        std::uint8_t short_lengths = 0;  // bit n: a short secret of n bytes ends here
        std::uint32_t longest_grouped = 0;  // the longest secret found in groups ending here, 0 for none
    };
    // A piece of a secret is held by the cut it touches: the end it ends at, or
    // the begin it starts at.
    enum class Anchor { none, begin, end };
    struct Place {
        std::size_t begin, end, secret_bytes;
        Anchor anchor = Anchor::none;
    };
    using Span = std::pair<std::size_t, std::size_t>;

    // The places of secrets, and of the pieces cuts left, in `units`, each unit
    // read from the text's bytes [begin(i), end(i)); false when stopped.
    template <class Spans>
    bool find(std::string_view units, const Spans& spans, CutEnds cut, std::vector<Place>& places,
              std::stop_token stop) const;
    // The places where the units write a secret in groups; false when stopped.
    template <class Spans>
    bool find_groups(std::string_view units, const Spans& spans, std::vector<Place>& places,
                     std::stop_token stop) const;
    static void drop_places_inside_masks(std::vector<Place>& places, const std::vector<Span>& masks);
    static void clip_pieces_to_masks(std::vector<Place>& places, const std::vector<Span>& masks);
    std::vector<Place> merged_over_masks(std::string_view text, const std::vector<Place>& places,
                                         const std::vector<Span>& masks) const;

    AhoCorasick secrets_;
    std::vector<Ends> ends_;  // by state of secrets_
    // Over the secrets of kPieceBytes or more, each reversed.
    AhoCorasick reversed_long_;
    // The longest secret found in groups; 0 for none.
    std::size_t longest_grouped_secret_ = 0;
    // The largest count of a "[secure text, N chars]" the program writes.
    std::size_t secret_chars_limit_ = 0;
};

}  // namespace core
