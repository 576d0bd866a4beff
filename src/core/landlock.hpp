#pragma once
// The kernel's Landlock file-system confinement, reached by its system calls.
// A confined process and everything it starts may read and execute anywhere,
// but write, truncate, create, remove, rename or link files, make devices,
// pipes, sockets and links, and use device ioctls only beneath the paths it was
// given. From ABI 6 on it can neither signal a process outside its confinement
// nor reach an abstract UNIX socket bound outside it.
//
//   if (core::landlock::abi_version() > 0)
//       TRY_VOID(core::landlock::restrict_self({"/home/me/work", "/dev/null"}));

#include <array>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace core::landlock {

// The devices every confined shell may write to besides its own terminal.
inline constexpr std::array<const char*, 4> kShellDevices = {"/dev/null", "/dev/zero", "/dev/full", "/dev/tty"};

// The first ABI whose domains keep their signals to themselves.
inline constexpr int kSignalScopeAbi = 6;

// The highest ABI the kernel offers; 0 when it has no Landlock or it is switched off.
int abi_version();

// Confines this process for the rest of its life, and every process it starts,
// with the highest ABI the kernel offers, after setting no_new_privs (so that no
// program it executes gains privileges). A folder is writable beneath it; a file
// (a device) is writable itself. A path that does not exist is left out.
Result<void> restrict_self(const std::vector<std::string>& writable);

// Confines only this process's signals, and those of every process it starts,
// to itself and what it starts (ABI 6 on; fails before): a kill(-1) then
// reaches exactly its descendants, wherever they were re-parented.
Result<void> scope_signals();

}  // namespace core::landlock
