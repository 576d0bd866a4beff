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
// masked where it stands on its own, not where a digit continues its digits or a
// letter its letters ("12345", "order 912340"): such a run is other text that
// happens to hold the same characters, and a mask inside it would point out the
// secret in a number the reader may know. A longer secret is masked wherever it
// occurs.
//
// A cut may leave a piece of a secret that no search for whole secrets finds. A
// run of kPieceBytes bytes or more of a secret (in either reading) is masked
// where a cut leaves one: at the text's start or end, or touching a cut marker
// the program writes ("…", "...", "[+N chars trimmed"). Elsewhere the same
// bytes are ordinary words ("password" of a secret "password123") and stay.
// Two more walks of the text (suffix automata over the secrets and over them
// reversed) find these runs, so the time stays linear.
//
//   const std::vector<std::string> secrets{"s3cret!"};
//   core::SecretMask mask(secrets);
//   mask.masked(R"({"text": "s3cr\u0065t!"})")  // {"text": "[secure text, 7 chars]"}

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/substring_automaton.hpp"

namespace core {

// Secrets shorter than this are masked only where they stand on their own.
inline constexpr std::size_t kShortSecretBytes = 8;
// The shortest piece of a secret masked beside a cut.
inline constexpr std::size_t kPieceBytes = 8;

// "[secure text, N chars]": what stands in for a secret of `bytes` bytes.
std::string secure_text_mask(std::size_t bytes);

class SecretMask {
public:
    SecretMask() = default;
    // Empty secrets are left out.
    explicit SecretMask(std::span<const std::string> secrets);

    bool empty() const { return nodes_.size() <= 1; }

    // `text` with every place of a secret masked. A stop makes the rest of the
    // work pointless: the whole text is then withheld ("[text withheld, N
    // bytes]"), never returned unmasked.
    std::string masked(std::string_view text, std::stop_token stop = {}) const;

private:
    struct Node {
        std::vector<std::pair<unsigned char, std::uint32_t>> children;
        std::uint32_t fail = 0;
        std::uint32_t longest_long = 0;  // the longest long secret ending here, 0 for none
        std::uint8_t short_lengths = 0;  // bit n: a short secret of n bytes ends here
    };
    // A piece of a secret is held by the cut it touches: the end it ends at, or
    // the begin it starts at.
    enum class Anchor { none, begin, end };
    struct Place {
        std::size_t begin, end, secret_bytes;
        Anchor anchor = Anchor::none;
    };
    using Span = std::pair<std::size_t, std::size_t>;

    std::uint32_t child(std::uint32_t node, unsigned char c) const;
    std::uint32_t step(std::uint32_t node, unsigned char c) const;
    void add(std::string_view secret);
    void link();
    // The places of secrets in `units`, each unit read from the text's bytes
    // [begin(i), end(i)); false when stopped.
    template <class Spans>
    bool find(std::string_view units, const Spans& spans, std::vector<Place>& places, std::stop_token stop) const;
    // The pieces of secrets a cut left in `units`, read as find reads them.
    template <class Spans>
    bool find_pieces(std::string_view units, const Spans& spans, std::vector<Place>& places,
                     std::stop_token stop) const;
    template <class Spans>
    bool find_all(std::string_view units, const Spans& spans, std::vector<Place>& places,
                  std::stop_token stop) const;
    static void drop_places_inside_masks(std::vector<Place>& places, const std::vector<Span>& masks);
    static void clip_pieces_to_masks(std::vector<Place>& places, const std::vector<Span>& masks);
    static std::vector<Place> merged_over_masks(const std::vector<Place>& places,
                                                const std::vector<Span>& masks);

    std::vector<Node> nodes_{Node{}};
    std::vector<std::uint32_t> root_next_ = std::vector<std::uint32_t>(256, 0);
    // Over the secrets of kPieceBytes or more, and over the same reversed.
    SubstringAutomaton pieces_, reversed_pieces_;
};

}  // namespace core
