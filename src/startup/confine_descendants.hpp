#pragma once
// The confinement helper's hold on the command's processes. The helper is a
// child subreaper: whatever the command starts and leaves behind (after
// `setsid`, a double fork or a `--detach`) is re-parented to it, not to init,
// so it can end every one of them when the command's shell has ended.
//
//   become_subreaper();
//   ... the shell ends ...
//   int ended = end_descendants();

#include <sys/types.h>

namespace confine {

// Fails only on kernels older than 3.4.
bool become_subreaper();

// Kills every remaining descendant with SIGKILL, round after round (the
// children of each killed one are re-parented here), and reaps them all.
// Returns how many it reaped. Only processes that are this one's own unreaped
// children are signalled, so a recycled process id is never hit.
int end_descendants();

}  // namespace confine
