#pragma once
// Writes a whole terminal policy to its file as the program saves one (under
// its lock, after the same checks), for tests that start from a given file.
//
//   ASSERT_TRUE(test_support::save_policy(TerminalPermissions::defaults()));

#include "core/result.hpp"
#include "engine/terminal/permissions/terminal_permissions.hpp"

namespace test_support {

core::Result<void> save_policy(const engine::terminal::permissions::TerminalPermissions& policy);

}  // namespace test_support
