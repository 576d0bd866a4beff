#pragma once
// The confinement helper's seccomp filter: no UNIX-domain socket inside the
// boundary, and no limits set on the helper. Installed once in the helper
// (after no_new_privs) and inherited by everything the command starts; the rules:
//   socket(AF_UNIX, any type)                      -> refused through the helper
//   socketpair(AF_UNIX, SOCK_DGRAM or SOCK_RAW)    -> refused through the helper
//     (a datagram pair could still send to a named socket; stream and
//      seqpacket pairs stay, they are already connected to each other)
//   io_uring_setup, io_uring_enter, io_uring_register -> ENOSYS
//     (a ring can make sockets without the socket call)
//   prlimit64 setting another process's limits     -> EPERM
//     (lowered, the helper's own limits could end it or keep it from
//      ending what the command left; a process's own limits stay free)
//   any call of another ABI (i386 `int 0x80`, x32)  -> ENOSYS
// The domain and type are compared on their low 32 bits, as the kernel reads
// them; prlimit64's process and new limits whole (any bit set is another process).
// A refused socket call waits for the helper, which answers EACCES and counts it.
// A call shaped as the C library's name-service cache probe (which every user
// or host name lookup makes, and which falls back quietly) is told apart: a
// program may make the same call for another socket, so it counts on its own.
//
//   auto listener = TRY(install_socket_filter());
//   ... poll(listener) ... switch (answer_socket_call(listener.get())) ...

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace confine {

// The descriptor on which refused calls arrive (close-on-exec).
core::Result<core::UniqueFd> install_socket_filter();

enum class RefusedCall { None, Socket, LookupProbe };

// Answers one arrived call with EACCES and says what it was (None when no
// call could be read).
RefusedCall answer_socket_call(int listener);

}  // namespace confine
