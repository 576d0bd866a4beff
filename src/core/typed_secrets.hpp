#pragma once
// The secrets typed into secure fields during the current run. Everything the
// run logs, shows or stores passes through masked(), so a secret typed once stays
// out of every such text after it, in any spelling (see core/secret_mask.hpp).
// What goes back to the model is its own words as written: the model may type a
// password it chose again. A fresh run starts with none; a continuation in the
// same process keeps them.
//
// A secret shorter than kLastingSecretBytes ("1", "42") is masked only until the
// next step begins: searched for in every later text, it would blank ordinary
// numbers and words.
//
//   core::typed_secrets::remember({"hunter22"});
//   core::typed_secrets::masked("typed hunter22")  // "typed [secure text, 8 chars]"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/secret_mask.hpp"

namespace core::typed_secrets {

// Secrets at least this long are masked for the rest of the run.
inline constexpr std::size_t kLastingSecretBytes = 3;
// Texts typed one after another into secure fields are joined while they are
// at most this many typings and this many bytes: a field holding more is no
// password, and each joined text is a secret of its own.
inline constexpr std::size_t kMostJoinedTypings = 16;
inline constexpr std::size_t kLongestJoinedBytes = 1024;

// The secrets a text typed into a secure field makes, none when it is keys or
// spaces alone (Unicode White_Space: Enter, Tab, spaces, U+00A0, U+3000): the
// text itself; the text without White_Space at its ends, and each part between
// keys that submit a form or move on rather than enter characters (Enter as
// "\n", "\r\n" or "\r", Tab) without White_Space at its ends: a field keeps
// "hunter22" of "hunter22\n", and a model may write the password without the
// Enter or the space it typed; and of each of these that is a number written
// in groups (core::ungrouped), its characters without the separators: a card
// number typed "4111 1111 1111 1111" is "4111111111111111" too.
std::vector<std::string> forms_of(std::string_view typed);
// Adds the secrets typed texts make (forms_of; empty texts are ignored).
// Returns whether any was new.
bool remember(std::span<const std::string> secrets);

// A text typed into an element, and whether the element is a secure field.
struct Typing {
    std::string_view text;
    bool secure = false;
};
// The secrets these typings would make, done one after another after the
// run's typings so far: the forms of each secure text, and those of the texts
// typed one after another into secure fields joined, from the second such
// typing on ("Kq7#z", then "Lm2!pw": "Kq7#zLm2!pw" too, what the field holds).
// A typing into any other element ends such a run of texts. Remembers nothing:
// a reply names what it will type before it is typed.
std::vector<std::string> secrets_of(std::span<const Typing> typings);
// A typing the desktop did (`done`) or tried: a text that may have reached a
// secure field is remembered (forms_of), and a typing done joins the run of
// texts typed into secure fields (secrets_of) or, into another element, ends it.
void record_typing(Typing typing, bool done);
// A new step: the short secrets of the step before are no longer masked.
void begin_step();
void forget_all();
// One atomic load: callers skip all masking work while no secret is known.
bool any();

// `text` with every remembered secret masked; `text` itself when none is known.
std::string masked(std::string_view text, std::stop_token stop = {});
// The same for a text a cut just made without a marker, at the ends `cut`
// names: the piece of a secret the cut left there is masked too.
std::string masked_at_cut(std::string_view text, CutEnds cut);
// `use` called with `text` masked; while no secret is known with `text` itself,
// with no copy made (every log line passes here).
template <class Use>
decltype(auto) with_masked(std::string_view text, Use&& use) {
    if (!any()) return use(text);
    const std::string shown = masked(text);
    return use(std::string_view(shown));
}
// The string values of `value` masked where they may hold words of the model or
// from outside. Keys are never changed, nor numbers, nor the values the program
// writes whole itself: ids, times, dates, statuses and levels (see
// program_written); data from outside under a key that carries it (a cloud
// run's "extracted_data") is masked as mask_outside_data masks it.
void mask_strings(nlohmann::json& value);
// Every string, key and number of `value` masked: data the model or an outside
// service made up names its own keys, "id" and "date" included, may name one
// after a secret, and may write a secret of digits as a number (which becomes
// the mask's string). Keys masked alike stay apart: "[secure text, 20 chars #2]".
void mask_outside_data(nlohmann::json& value);
// JSON data from the model or an outside service parsed as json_parse::parse
// parses it, each number that is no 64-bit integer masked by its text as
// written: one whose text holds a secret becomes the mask's string, as
// mask_outside_data makes it. Once parsed, such a number may no longer spell its
// text ("98765432109876543210" is 9.876543210987654e+19), so no mask after the
// parse could find the secret in it.
core::Result<nlohmann::json> parse_outside_data(std::string_view text);
// Whether the value under `key` is one the program writes whole itself.
bool program_written(std::string_view key);

}  // namespace core::typed_secrets
