#pragma once
// Checks one JSON value against an argument kind. The failure is the detail of
// an argument failure, worded like a JSON reader's: what was found and what was
// expected ("invalid type: string \"5\", expected i64").

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "commands/kind.hpp"
#include "core/result.hpp"

namespace commands {

core::Result<void> check_value(Kind kind, const nlohmann::json& value);

// "invalid type: {what value is}, expected {expected}"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

}  // namespace commands
