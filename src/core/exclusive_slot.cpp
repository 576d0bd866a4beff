#include "core/exclusive_slot.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "core/foreign_entry.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// A holder that lets go between a refused lock and the question who has it is
// asked again, a few times.
constexpr int kAttempts = 4;

// Numbers the system calls of one taking for Options::before_call.
class Calls {
public:
    explicit Calls(const ExclusiveSlot::Options& options) : options_(options) {}
    void next() {
        if (options_.before_call) options_.before_call(count_);
        ++count_;
    }

private:
    const ExclusiveSlot::Options& options_;
    int count_ = 0;
};

Result<UniqueFd> open_slot_folder(const fs::path& path, const ExclusiveSlot::Options& options, Calls& calls) {
    calls.next();
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    struct stat st {};
    calls.next();
    if (::fstat(folder.get(), &st) != 0)
        return fail(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    if (st.st_uid != ::geteuid()) {
        if (options.foreign_folder) return folder;
        return fail(fmt::format("the folder {} belongs to another user", path.string()));
    }
    if ((st.st_mode & 077) == 0 || options.keep_folder_mode) return folder;
    calls.next();
    if (::fchmod(folder.get(), st.st_mode & 07700) != 0)
        return fail(
            fmt::format("the folder {} cannot be closed to others: {}", path.string(), std::strerror(errno)));
    return folder;
}

// The slot's file, made when missing. A mode taken away from it (where
// Landlock alone holds, a confined command can change modes) is given back:
// the file is ours and the folder closed to others. Another account's entry
// at its name is refused with its owner named; it is never changed (as root
// it could be opened).
Result<UniqueFd> open_slot_file(const UniqueFd& folder, const std::string& name, Calls& calls) {
    constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    calls.next();
    UniqueFd file(::openat(folder.get(), name.c_str(), kFlags, 0600));
    if (!file) {
        const int error = errno;
        struct stat st {};
        calls.next();
        const bool found = ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && st.st_uid != ::geteuid()) return fail(foreign_entry(st));
        if (error == ELOOP) return fail("it is a symbolic link");
        if (!found || error != EACCES) return fail(std::strerror(error));
        if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
        calls.next();
        if (::fchmodat(folder.get(), name.c_str(), 0600, 0) != 0) return fail(std::strerror(errno));
        calls.next();
        file = UniqueFd(::openat(folder.get(), name.c_str(), kFlags, 0600));
        if (!file) return fail(std::strerror(errno));
    }
    struct stat st {};
    calls.next();
    if (::fstat(file.get(), &st) != 0) return fail(std::strerror(errno));
    if (st.st_uid != ::geteuid()) return fail(foreign_entry(st));
    if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
    if ((st.st_mode & 07777) == 0600) return file;
    // Made narrower by the umask, or widened since: closed to others, open to us.
    calls.next();
    if (::fchmod(file.get(), 0600) != 0) return fail(std::strerror(errno));
    return file;
}

struct flock whole_file(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;  // from the start to any end
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether a descriptor's information from the kernel shows a read lock of
// fcntl() on it ("lock:\t1: POSIX  ADVISORY  READ ..."); flock() is no holder.
bool has_read_lock(const std::string& information) {
    for (std::size_t at = information.find("\nlock:"); at != std::string::npos;
         at = information.find("\nlock:", at + 1)) {
        const auto line = std::string_view(information).substr(at + 1, information.find('\n', at + 1) - at - 1);
        const bool fcntl_lock = line.find(" POSIX ") != std::string_view::npos ||
                                line.find(" OFDLCK ") != std::string_view::npos;
        if (fcntl_lock && line.find(" READ ") != std::string_view::npos) return true;
    }
    return false;
}

// The processes of this user that have `file` open with a read lock on it, as
// "process 123 (name)": what the kernel shows of each descriptor.
std::vector<std::string> lockers_of(const struct stat& file) {
    std::vector<std::string> found;
    // Processes and descriptors come and go meanwhile: what cannot be read is passed over.
    std::error_code error;
    for (fs::directory_iterator process(fs::path("/proc"), error), end; !error && process != end;
         process.increment(error)) {
        const auto pid = process->path().filename().string();
        int number = 0;
        if (std::from_chars(pid.data(), pid.data() + pid.size(), number).ptr != pid.data() + pid.size()) continue;
        std::error_code unreadable;
        for (fs::directory_iterator descriptor(process->path() / "fd", unreadable); !unreadable && descriptor != end;
             descriptor.increment(unreadable)) {
            struct stat st {};
            if (::stat(descriptor->path().c_str(), &st) != 0 || st.st_dev != file.st_dev ||
                st.st_ino != file.st_ino)
                continue;
            if (!has_read_lock(read_all(process->path() / "fdinfo" / descriptor->path().filename()))) continue;
            auto name = read_all(process->path() / "comm");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            found.push_back(fmt::format("process {} ({})", pid, name));
            break;
        }
    }
    return found;
}

// Why a read lock on the slot's file refuses the taking, naming who has it.
std::string read_locked(const UniqueFd& file) {
    struct stat st {};
    const auto lockers = ::fstat(file.get(), &st) == 0 ? lockers_of(st) : std::vector<std::string>{};
    return fmt::format("{} has a read lock on it, and no holder of the slot takes one (a command confined "
                       "by Landlock alone can, until it ends)",
                       lockers.empty() ? std::string("a process that cannot be named")
                                       : fmt::format("{}", fmt::join(lockers, ", ")));
}

}  // namespace

std::optional<std::string> ExclusiveSlot::unfit_folder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return fmt::format("{}: {}", folder.string(), std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", folder.string());
    if (st.st_uid != ::geteuid())
        return fmt::format("the folder {} belongs to another user", folder.string());
    if ((st.st_mode & 077) != 0)
        return fmt::format("others may enter the folder {} (mode {:04o})", folder.string(),
                           st.st_mode & 07777);
    return std::nullopt;
}

Result<std::optional<ExclusiveSlot>> ExclusiveSlot::try_take(const fs::path& place, const Options& options) {
    const auto failed = [&](const std::string& why) {
        return fail(fmt::format("Cannot hold {}: {}", place.string(), why));
    };
    Calls calls(options);
    auto folder = open_slot_folder(place.parent_path(), options, calls);
    if (!folder) return failed(folder.error());
    auto file = open_slot_file(*folder, place.filename().string(), calls);
    if (!file) return failed(file.error());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto lock = whole_file(F_WRLCK);
        calls.next();
        if (::fcntl(file->get(), F_OFD_SETLK, &lock) == 0) return ExclusiveSlot(std::move(*file));
        if (errno != EAGAIN && errno != EACCES) return failed(std::strerror(errno));
        auto holder = whole_file(F_WRLCK);
        calls.next();
        if (::fcntl(file->get(), F_OFD_GETLK, &holder) != 0) return failed(std::strerror(errno));
        if (holder.l_type == F_WRLCK) return std::nullopt;
        if (holder.l_type == F_RDLCK) return failed(read_locked(*file));
        // Let go meanwhile: asked again.
    }
    return failed("its holders keep changing");
}

Result<std::optional<std::vector<ExclusiveSlot>>> ExclusiveSlot::try_take_all(
    std::span<const fs::path> places, const Options& options) {
    int calls = 0;
    Options each = options;
    if (options.before_call) each.before_call = [&](int) { options.before_call(calls++); };
    std::vector<ExclusiveSlot> held;
    for (const auto& place : places) {
        auto taken = TRY(try_take(place, each));
        if (!taken) return std::nullopt;
        held.push_back(std::move(*taken));
    }
    return held;
}

}  // namespace core
