#pragma once
// An exclusive lock on a file, taken without waiting and held until the object
// goes: several processes sharing one folder agree through it on which of them
// may do a thing at a time. The lock goes with the process, however it ends, so
// a crash leaves nothing to clean up; the file itself stays.
//
//   auto lock = TRY(ExclusiveFileLock::try_take(folder / "run.lock"));
//   if (!lock) return core::fail("busy");   // another holder has it

#include <filesystem>
#include <optional>

#include "core/result.hpp"

namespace core {

class ExclusiveFileLock {
public:
    // None while another holder (another process, or another lock object of
    // this one) has it; an error when the file cannot be opened or locked.
    static Result<std::optional<ExclusiveFileLock>> try_take(const std::filesystem::path& file);

    ExclusiveFileLock(ExclusiveFileLock&& other) noexcept;
    ExclusiveFileLock& operator=(ExclusiveFileLock&& other) noexcept;
    ~ExclusiveFileLock();

private:
    explicit ExclusiveFileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace core
