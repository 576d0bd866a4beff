#pragma once
// The user's cloud-delegation preference and how it shapes the executor prompts:
// enabled, the prompt gains the cloud policy block; disabled, every instruction
// about DELEGATE_TO_CLOUD is taken out of it.

#include <initializer_list>
#include <string>
#include <string_view>

#include "configuration/state.hpp"

namespace engine::cloud_commands {

// False when no cloud service address is configured (VESTREL_CLOUD_URL), when
// the setting "cloud_enabled" cannot be read, or when it is exactly "0", "no",
// "off" or "false"; true otherwise (unset, empty, "False", ...).
bool read_cloud_enabled(const configuration::state::ServiceAccess& app);

// The policy block that an enabled preference appends (starts with two line feeds).
std::string_view cloud_policy_block();

// The user's own texts that a prompt holds (objective, plan, name,
// instructions): a line within one of them is never taken out.
using UsersTexts = std::initializer_list<std::string_view>;

// The prompt without its DELEGATE_TO_CLOUD instructions: a line that starts,
// after its leading white space, with "**DELEGATE_TO_CLOUD:" is dropped with
// what follows up to the next rule line, "# " heading or other bold entry; one
// that starts with "DELEGATE_TO_CLOUD:" is dropped alone. Lines come back
// joined by "\n", without carriage returns and without a final line feed.
std::string without_cloud_delegation(std::string_view prompt, UsersTexts users_texts = {});

// The prompt for the stored preference: with the policy block, or without the
// delegation instructions.
std::string apply_cloud_policy_to_prompt(const configuration::state::ServiceAccess& app, std::string_view prompt,
                                         UsersTexts users_texts = {});

}  // namespace engine::cloud_commands
