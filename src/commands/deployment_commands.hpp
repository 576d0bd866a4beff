#pragma once
// The deployment values the page needs (which account service, which service
// and site addresses), as the program runs with them.

#include "commands/invocation.hpp"
#include "core/result.hpp"

namespace commands::deployment_commands {

// {accountService, localUser, <page key>: value, ...}: every deployment value
// the page sees under its page key; a JSON value as its object, an address list
// as a list of texts, anything unset as null. `accountService` is false for a
// local install (no account service configured), whose account is the system
// user `localUser`.
core::Result<nlohmann::ordered_json> get_deployment_values(const Invocation& call);

}  // namespace commands::deployment_commands
