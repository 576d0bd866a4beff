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

// The secrets a text typed into a secure field makes: the text itself, and
// where it holds keys that submit a form or move on rather than enter
// characters (Enter as "\n", "\r\n" or "\r", Tab), the text without those at its
// ends and each part between them: a field keeps "hunter22" of "hunter22\n",
// and a model may write the password without the Enter it typed.
std::vector<std::string> forms_of(std::string_view typed);
// Adds the secrets typed texts make (forms_of; empty texts are ignored).
// Returns whether any was new.
bool remember(std::span<const std::string> secrets);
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
