#pragma once
// Exit signals (SIGINT, SIGTERM, SIGHUP) that come while the program starts,
// before the shell's loop listens for them. By default each would end the
// process on the spot, with the signal's status and the lock file left behind;
// instead they are noted, and the loop asks for the exit once it listens, so the
// program ends as at any other time: exit code 0, lock file removed.

namespace startup {

// From now until the shell's loop installs its own handlers (which replace
// these), the exit signals are only noted.
void note_exit_signals_until_the_loop_listens();

// Whether an exit signal was noted.
bool exit_signal_noted();

}  // namespace startup
