#pragma once
// The confinement helper's hold on the command's processes. The helper is a
// child subreaper: whatever the command starts and leaves behind (after
// `setsid`, a double fork or a `--detach`) is re-parented to it, not to init,
// so it can end every one of them when the command's shell has ended.
//
// Everything the clean-up needs is set up before the command starts, so that
// nothing the command does meanwhile (its helper's descriptors used up, say)
// keeps it from working: where the kernel's Landlock has signal scopes the
// helper enters a scope of its own, inside which the command's own domain
// nests, and a kill(-1) then reaches exactly the command's processes; on older
// kernels the helper holds /proc open and ends its own children one by one.
//
//   auto descendants = TRY(Descendants::hold());
//   ... the shell ends ...
//   int ended = descendants.end_all(program, program_status, signals);

#include <sys/types.h>

#include <optional>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace confine {

class Descendants {
public:
    // Fails on kernels older than 3.4 (no subreaper) or without /proc.
    static core::Result<Descendants> hold();

    // Kills every remaining descendant with SIGKILL, round after round (the
    // children of each killed one are re-parented here), and reaps them all.
    // Returns how many it reaped besides `program`, whose status it stores
    // when it reaps it. Between rounds it waits on `signals` (a signalfd of
    // SIGCHLD and the ending signals): an ending signal makes that round the
    // last. Only processes that are this one's own unreaped children, or in
    // its own signal scope, are signalled, so a recycled process id is never hit.
    int end_all(pid_t program, std::optional<int>& program_status, int signals);

private:
    explicit Descendants(core::UniqueFd proc) : proc_(std::move(proc)) {}
    void kill_round() const;

    core::UniqueFd proc_;  // /proc, where the kernel has no signal scopes
};

}  // namespace confine
