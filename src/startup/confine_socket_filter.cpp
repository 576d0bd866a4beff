/*
 * Builds and loads a seccomp filter on the calling process and answers the calls it hands to user
 * space. Creating a UNIX-domain socket, and datagram or raw UNIX socket pairs, are routed to a
 * listener descriptor; changing another process's limits and io_uring are refused outright. The
 * filter is installed before the program is forked, so the child and everything it starts inherit
 * it, while the helper reads the listener and passes each waiting call to answer_socket_call,
 * which refuses it and tells the two kinds apart.
 */
#include "startup/confine_socket_filter.hpp"

#include <fcntl.h>
#include <seccomp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace confine {
namespace {

// Int arguments fill the low half of each 64-bit argument slot, so comparisons are masked to it.
constexpr std::uint64_t kLow32 = 0xFFFFFFFFULL;
// The type's low bits, without SOCK_NONBLOCK and SOCK_CLOEXEC.
constexpr std::uint64_t kTypeBits = 0xF;
// How the C library's user, group and host lookups open their socket to the
// name-service cache before they read the files; refused, they read the files.
constexpr std::uint64_t kLookupProbeType = SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK;

// Only socket() calls are classified, never socketpair(). Example: type SOCK_STREAM with protocol
// 0 but without both flags counts as an ordinary Socket refusal.
bool looks_like_lookup_probe(const seccomp_data& call) {
    return call.nr == SCMP_SYS(socket) && (call.args[1] & kLow32) == kLookupProbeType && (call.args[2] & kLow32) == 0;
}

struct FilterDeleter {
    void operator()(void* filter) const { seccomp_release(filter); }
};

// libseccomp reports errors as negated errno values, hence strerror(-rc).
core::Result<void> check(int rc, const char* what) {
    if (rc == 0) return {};
    return core::fail(std::string("cannot ") + what + ": " + std::strerror(-rc));
}

}  // namespace

core::Result<core::UniqueFd> install_socket_filter() {
    // The default action allows everything; only the rules below change anything.
    std::unique_ptr<void, FilterDeleter> filter(seccomp_init(SCMP_ACT_ALLOW));
    if (!filter) return core::fail("cannot make a seccomp filter");
    void* f = filter.get();
    // Calls made through another architecture's syscall ABI fail with ENOSYS instead of slipping
    // past rules written for the native numbers.
    TRY_VOID(check(seccomp_attr_set(f, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_ERRNO(ENOSYS)), "refuse other ABIs"));
    TRY_VOID(check(seccomp_rule_add(f, SCMP_ACT_NOTIFY, SCMP_SYS(socket), 1,
                                    SCMP_A0(SCMP_CMP_MASKED_EQ, kLow32, AF_UNIX)),
                   "refuse UNIX-domain sockets"));
    // The type is masked to its low bits, so SOCK_DGRAM|SOCK_CLOEXEC still matches SOCK_DGRAM;
    // stream pairs are left allowed.
    for (int type : {SOCK_DGRAM, SOCK_RAW})
        TRY_VOID(check(seccomp_rule_add(f, SCMP_ACT_NOTIFY, SCMP_SYS(socketpair), 2,
                                        SCMP_A0(SCMP_CMP_MASKED_EQ, kLow32, AF_UNIX),
                                        SCMP_A1(SCMP_CMP_MASKED_EQ, kTypeBits, static_cast<std::uint64_t>(type))),
                       "refuse datagram socket pairs"));
    // Both conditions must hold: a nonzero pid and a non-null new limit. Reading limits, or
    // changing one's own with pid 0, is still allowed.
    TRY_VOID(check(seccomp_rule_add(f, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_NE, 0),
                                    SCMP_A2(SCMP_CMP_NE, 0)),
                   "refuse limits set on other processes"));
    for (int call : {SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)})
        TRY_VOID(check(seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), call, 0), "refuse io_uring"));
    TRY_VOID(check(seccomp_load(f), "load the seccomp filter"));
    // The listener only exists once the filter is loaded.
    const int listener = seccomp_notify_fd(f);
    if (listener < 0) return core::fail("the seccomp filter gave no listener");
    ::fcntl(listener, F_SETFD, FD_CLOEXEC);
    return core::UniqueFd(listener);
}

RefusedCall answer_socket_call(int listener) {
    seccomp_notif* request = nullptr;
    seccomp_notif_resp* response = nullptr;
    // Without buffers nothing is received, so the call is not counted.
    if (seccomp_notify_alloc(&request, &response) != 0) return RefusedCall::None;
    std::unique_ptr<seccomp_notif, void (*)(seccomp_notif*)> request_guard(
        request, [](seccomp_notif* r) { seccomp_notify_free(r, nullptr); });
    std::unique_ptr<seccomp_notif_resp, void (*)(seccomp_notif_resp*)> response_guard(
        response, [](seccomp_notif_resp* r) { seccomp_notify_free(nullptr, r); });
    if (seccomp_notify_receive(listener, request) != 0) return RefusedCall::None;
    response->id = request->id;
    response->val = 0;
    // The caller's socket call fails with EACCES.
    response->error = -EACCES;
    response->flags = 0;
    // The caller may have been killed meanwhile; the call was refused all the same.
    (void)seccomp_notify_respond(listener, response);
    // Classified from the request after replying; the answer does not depend on the kind.
    return looks_like_lookup_probe(request->data) ? RefusedCall::LookupProbe : RefusedCall::Socket;
}

}  // namespace confine
