#pragma once
// A slot that one holder at a time has, across this user's processes: while
// held, a UNIX socket of the holder listens at the slot's path, in a folder
// that belongs to the user and is closed to everyone else. Several processes
// sharing one folder agree through it on which of them may do a thing at a time.
//
// Nobody but the user's own processes can hold it or keep it from them: other
// users can neither enter the folder nor connect (the socket file is 0600 from
// its creation), and a confined command can make no name in the folder nor any
// UNIX socket to connect with. No lock is taken on any file, since anything
// that can read a file can lock it; an abstract socket name is not used, since
// anyone can bind one first.
//
// A holder that ends, however it ends, leaves a socket file nobody listens on,
// which the next taker takes over. A taker's socket listens before it is put at
// the path, so a name there that refuses a connection stays refusing. The first
// socket is put there by a rename that replaces nothing; later takers exchange
// theirs with what is there (the path is never empty again): whoever receives
// the dead socket in return holds the slot, whoever receives a live one gives
// it back until it has its own again. So two takers never both win.
//
//   auto slot = TRY(ExclusiveSlot::try_take(private_folder / "run.slot"));
//   if (!slot) return core::fail("busy");   // another holder has it

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace core {

class ExclusiveSlot {
public:
    // None while a process of this user (or another slot object of this one)
    // holds it. An error when the holder is a process of another user, when the
    // folder is not the user's, or when no socket can be made. A folder of the
    // user's that others may enter is closed to them first.
    static Result<std::optional<ExclusiveSlot>> try_take(const std::filesystem::path& place);

    // Why `folder` cannot hold a slot: it must belong to this user and be
    // closed to everyone else. None when it can.
    static std::optional<std::string> unfit_folder(const std::filesystem::path& folder);

private:
    explicit ExclusiveSlot(UniqueFd socket) : socket_(std::move(socket)) {}
    UniqueFd socket_;
};

}  // namespace core
