#pragma once
// Installs a shell the test owns as the one runs reach the window through, for
// one scope.
//
//   platform::shell::FakeShell shell;
//   test_support::ScopedShell installed(&shell);

#include "platform/shell/current_shell.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct ShellSlot {
    using Value = platform::shell::Shell*;
    Value installed() const { return platform::shell::installed(); }
    void install(Value shell) const { platform::shell::set_current(shell); }
};
using ScopedShell = Scoped<ShellSlot>;

}  // namespace test_support
