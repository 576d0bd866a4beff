#pragma once
// Exit signals (SIGINT, SIGTERM, SIGHUP) that come after the shell's loop has
// ended, while the orderly exit goes on without it (the store's last writes,
// the runtime's shutdown). The loop's own handlers are gone by then, and the
// default action would end the process with the signal's status and the lock
// file left behind; instead a further signal ends it at once as during the
// loop: exit code 0, lock file removed.

namespace startup {

// From now on an exit signal ends the process at once (exit_now with 0).
void end_at_once_on_exit_signals();

// The orderly exit's last step, before the process's own teardown: a signal
// that comes later no longer ends it, since the teardown would destroy what
// the early end uses; the exit ends as planned. One already ending the
// process finishes first.
void let_the_exit_finish();

}  // namespace startup
