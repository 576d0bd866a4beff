#pragma once
// The account a chown owner word names, as the blocklist compares it: the user
// part of "USER:GROUP" or "USER.GROUP" (the group when only ":GROUP" is
// given), by the name this machine gives its id first, so that a number (with
// or without chown's "+") and another name of the same account compare alike.
//
//   owner_name("0:0")        // -> "root"
//   owner_name("root:root")  // -> "root"
//   owner_name(":0")         // -> "root" (the group's name)

#include <string>
#include <string_view>

namespace engine::terminal::permissions {

std::string owner_name(std::string_view owner);

}  // namespace engine::terminal::permissions
