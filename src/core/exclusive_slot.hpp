#pragma once
// A slot that one holder at a time has, across the processes of this machine:
// while held, an abstract UNIX socket name made from a file's path is bound and
// listening. Several processes sharing one folder agree through it on which of
// them may do a thing at a time. A lock on the file itself could be taken by
// any program that can read the file (a confined command too); the name cannot,
// since a confined command may make no UNIX socket. The name goes with the
// process, however it ends, and no file is made or needed.
//
//   auto slot = TRY(ExclusiveSlot::try_take(folder / "run.lock"));
//   if (!slot) return core::fail("busy");   // another holder has it

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/unique_fd.hpp"

namespace core {

class ExclusiveSlot {
public:
    // None while another process of this user (or another slot object of this
    // one) holds it. An error when the name is held by something else (a
    // process of another user, or a socket that does not listen), or when no
    // socket can be made.
    static Result<std::optional<ExclusiveSlot>> try_take(const std::filesystem::path& file);

    // The abstract name for `file` (without its leading NUL): the user's id and
    // a digest of the file's path with its folder's links resolved.
    static std::string name_for(const std::filesystem::path& file);

private:
    explicit ExclusiveSlot(UniqueFd socket) : socket_(std::move(socket)) {}
    UniqueFd socket_;
};

}  // namespace core
