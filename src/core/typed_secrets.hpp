#pragma once
// The secrets typed into secure fields during the current run. Everything that
// echoes the model's words (log lines, the run log, rows, events, memory, the
// history and replies sent back to the model) passes through masked(), so a
// secret typed once stays out of every echo after it, in any spelling (see
// core/secret_mask.hpp). A fresh run starts with none; a continuation keeps them.
//
//   core::typed_secrets::remember({"hunter22"});
//   core::typed_secrets::masked("typed hunter22")  // "typed [secure text, 8 chars]"

#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace core::typed_secrets {

// Adds secrets (empty ones are ignored). Returns whether any was new.
bool remember(std::span<const std::string> secrets);
void forget_all();
bool any();

// `text` with every remembered secret masked; `text` itself when none is known.
std::string masked(std::string_view text, std::stop_token stop = {});
// Every string of `value` (keys and values) masked.
void mask_strings(nlohmann::json& value);

}  // namespace core::typed_secrets
