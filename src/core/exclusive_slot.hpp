#pragma once
// A slot that one holder at a time has, across this user's processes: while
// held, the holder has a write lock (an open-file-description lock) on the
// slot's file, in a folder that belongs to the user and is closed to everyone
// else. Several processes sharing one folder agree through it on which of
// them may do a thing at a time.
//
// One holder, whatever is killed when: the kernel grants the write lock to one
// open file at a time and drops it when that file is closed, which every end
// of its process does (killed too). Taking is creating or opening the file and
// asking for the lock, and the file is never removed or replaced, so every
// taker asks the kernel about the same file: a taker that stops or ends at any
// moment has either no lock (and left nothing a later taker must clear) or the
// lock (and is the one holder until it ends). So two takers never both win,
// and a slot whose holder ended is free to the next taker.
//
// Nobody but the user's own processes can hold it: other users can neither
// enter the folder nor open the file (0600 from its creation, whatever the
// umask), and a command confined to a workspace cannot open the file for
// writing, so it can take no write lock. What such a command can do where
// Landlock alone holds (everything stays readable there; in the read-only view
// the slot files are hidden) is put a read lock on the file while no holder
// has it: the next taker is then refused, with an error that names the process
// (its id and name), until that process ends or lets go. It never holds the
// slot. Locks taken with flock() do not touch it.
//
// A folder others may enter that must keep its mode (Options::keep_folder_mode)
// weakens that: they still cannot open the file, but one who may write in the
// folder can put an entry at its name first (the taking is refused, naming that
// account) or, where the folder is not sticky, remove the file from under its
// holder. A folder of another account (Options::foreign_folder) weakens it
// further: its owner may remove the file whatever its mode. A caller using
// such a folder also takes a slot in a closed one.
//
// Several slots taken together (try_take_all) are held all or none, so two
// takers never wait for each other: a taker refused by one slot lets go of the
// ones it took, and of takers whose lists share a slot at most one wins.
//
//   auto slot = TRY(ExclusiveSlot::try_take(private_folder / "run.hold"));
//   if (!slot) return core::fail("busy");   // another holder has it

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace core {

// How a slot is taken (ExclusiveSlot::Options).
struct ExclusiveSlotOptions {
    // Called before each system call of the taking with its number, from 0:
    // a test stops or ends the taker at that moment.
    std::function<void(int call)> before_call;
    // The folder's mode is left as it is; by default a folder of the user's
    // that others may enter is closed to them first.
    bool keep_folder_mode = false;
    // A folder of another account holds the slot too, left as it is; by
    // default it is refused.
    bool foreign_folder = false;
};

class ExclusiveSlot {
public:
    using Options = ExclusiveSlotOptions;

    // None while a process of this user (or another slot object of this one)
    // holds it. An error when the folder is not the user's (unless
    // Options::foreign_folder), when another account's entry (named with its
    // owner) or something that is not a regular file stands at `place`, when
    // a process holds a read lock on it (named), or when the file cannot be
    // made. A folder of the user's that others may enter is closed to them
    // first, unless kept.
    static Result<std::optional<ExclusiveSlot>> try_take(const std::filesystem::path& place,
                                                         const Options& options = {});

    // Every slot of `places`, taken in their order: all, or none while any of
    // them is held (those taken meanwhile are let go). The first error of
    // try_take ends it the same way. Options::before_call counts the calls of
    // all the takings together.
    static Result<std::optional<std::vector<ExclusiveSlot>>> try_take_all(
        std::span<const std::filesystem::path> places, const Options& options = {});

    // Why `folder` cannot hold a slot: it must belong to this user and be
    // closed to everyone else. None when it can.
    static std::optional<std::string> unfit_folder(const std::filesystem::path& folder);

private:
    explicit ExclusiveSlot(UniqueFd file) : file_(std::move(file)) {}
    UniqueFd file_;
};

}  // namespace core
