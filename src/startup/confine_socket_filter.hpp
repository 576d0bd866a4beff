#pragma once
// The confinement helper's seccomp filter: no UNIX-domain socket inside the
// boundary. Installed once in the helper (after no_new_privs) and inherited by
// everything the command starts; the rules:
//   socket(AF_UNIX, any type)                      -> refused through the helper
//   socketpair(AF_UNIX, SOCK_DGRAM or SOCK_RAW)    -> refused through the helper
//     (a datagram pair could still send to a named socket; stream and
//      seqpacket pairs stay, they are already connected to each other)
//   io_uring_setup, io_uring_enter, io_uring_register -> ENOSYS
//     (a ring can make sockets without the socket call)
//   any call of another ABI (i386 `int 0x80`, x32)  -> ENOSYS
// The domain and type are compared on their low 32 bits, as the kernel reads them.
// A refused socket call waits for the helper, which answers EACCES and counts it.
//
//   auto listener = TRY(install_socket_filter());
//   ... poll(listener) ... refused += answer_socket_call(listener.get());

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace confine {

// The descriptor on which refused calls arrive (close-on-exec).
core::Result<core::UniqueFd> install_socket_filter();

// Answers one arrived call with EACCES; false when none could be read.
bool answer_socket_call(int listener);

}  // namespace confine
