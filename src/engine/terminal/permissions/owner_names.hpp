#pragma once
// The account a chown owner word names, as the blocklist compares it: the user
// part of "USER:GROUP" (the group when only ":GROUP" is given), a number (with
// or without chown's "+") read as the name this machine gives that id.
//
//   owner_name("0:0")        // -> "root"
//   owner_name("root:root")  // -> "root"
//   owner_name(":0")         // -> "root" (the group's name)

#include <string>
#include <string_view>

namespace engine::terminal::permissions {

std::string owner_name(std::string_view owner);

}  // namespace engine::terminal::permissions
