#include "core/exclusive_slot.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>  // renameat2
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/uuid.hpp"

namespace core {
namespace {

namespace fs = std::filesystem;

// How long a taker keeps giving back the live sockets it receives: far longer
// than the few system calls between another taker's exchanges.
constexpr auto kSettleLimit = std::chrono::seconds(5);
constexpr auto kSettlePause = std::chrono::milliseconds(1);
// A path that vanishes or appears under a taker is looked at again, a few times.
constexpr int kAttempts = 4;

std::string system_error() { return std::strerror(errno); }

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// A name in the open folder, reached through its descriptor: no link on the
// folder's path and no length of it has a say.
Result<Address> address_in(const UniqueFd& folder, std::string_view name) {
    const auto path = fmt::format("/proc/self/fd/{}/{}", folder.get(), name);
    Address found;
    found.address.sun_family = AF_UNIX;
    if (path.size() >= sizeof found.address.sun_path)
        return fail(fmt::format("the name {} is too long", name));
    std::memcpy(found.address.sun_path, path.data(), path.size());
    found.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return found;
}

enum class Presence { Absent, Dead, Live, Unknown };

struct Found {
    Presence presence = Presence::Absent;
    std::optional<ucred> holder;  // of a live socket, when the kernel told it
};

// What is at `name`: nothing; a socket nobody listens on (its holder ended) or
// no socket at all; a listening socket; or a socket that cannot be asked.
Result<Found> look_at(const UniqueFd& folder, const std::string& name) {
    struct stat st {};
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Found{};
        return fail(system_error());
    }
    if (!S_ISSOCK(st.st_mode)) return Found{.presence = Presence::Dead};
    const auto address = TRY(address_in(folder, name));
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe) return fail(system_error());
    if (::connect(probe.get(), address.get(), address.length) != 0) {
        switch (errno) {
            case ECONNREFUSED:
            case EPROTOTYPE:  // a socket of another kind: no holder of ours
                return Found{.presence = Presence::Dead};
            case ENOENT:
                return Found{};
            case EAGAIN:
                return Found{.presence = Presence::Live};  // its queue is full: whose, unknown
            default:
                return Found{.presence = Presence::Unknown};
        }
    }
    ucred holder{};
    socklen_t size = sizeof holder;
    if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &holder, &size) != 0) return fail(system_error());
    return Found{.presence = Presence::Live, .holder = holder};
}

Result<UniqueFd> open_slot_folder(const fs::path& path) {
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder || ::fstat(folder.get(), &st) != 0)
        return fail(fmt::format("{}: {}", path.string(), system_error()));
    if (st.st_uid != ::geteuid())
        return fail(fmt::format("the folder {} belongs to another user", path.string()));
    if ((st.st_mode & 077) != 0 && ::fchmod(folder.get(), st.st_mode & 07700) != 0)
        return fail(
            fmt::format("the folder {} cannot be closed to others: {}", path.string(), system_error()));
    return folder;
}

// A taker's own socket, listening at a fresh name of its own in the folder.
class Candidate {
public:
    static Result<Candidate> listen_in(const UniqueFd& folder, std::string_view slot_name) {
        const auto id = random_uuid();
        Candidate mine(folder, fmt::format(".{}.{}{}", slot_name, id.substr(0, 8), id.substr(9, 4)));
        mine.socket_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!mine.socket_) return fail(system_error());
        // The file the bind makes takes the socket's own mode (less the umask).
        if (::fchmod(mine.socket_.get(), 0600) != 0) return fail(system_error());
        const auto address = TRY(address_in(folder, mine.name_));
        if (::bind(mine.socket_.get(), address.get(), address.length) != 0) return fail(system_error());
        mine.bound_ = true;
        struct stat st {};
        if (::fstatat(folder.get(), mine.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(system_error());
        // Closed before any other process can see it, whatever mode this kernel gave.
        if ((st.st_mode & 0777) != 0600 && ::fchmodat(folder.get(), mine.name_.c_str(), 0600, 0) != 0)
            return fail(system_error());
        if (::listen(mine.socket_.get(), SOMAXCONN) != 0) return fail(system_error());
        mine.device_ = st.st_dev;
        mine.inode_ = st.st_ino;
        return mine;
    }

    Candidate(Candidate&& other) noexcept
        : folder_(other.folder_),
          name_(std::move(other.name_)),
          socket_(std::move(other.socket_)),
          bound_(std::exchange(other.bound_, false)),
          device_(other.device_),
          inode_(other.inode_) {}
    Candidate& operator=(Candidate&&) = delete;
    // Whatever its name holds then goes: its own socket, or a dead one it received.
    ~Candidate() {
        if (bound_) ::unlinkat(folder_->get(), name_.c_str(), 0);
    }

    const std::string& name() const { return name_; }
    UniqueFd take_socket() && { return std::move(socket_); }

    enum class Received { Own, Dead, Live };

    // What its name holds after an exchange: its own socket again, a dead one,
    // or a live one (or one that cannot be asked, which is given back all the same).
    Result<Received> received() const {
        struct stat st {};
        if (::fstatat(folder_->get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail(system_error());
        if (st.st_dev == device_ && st.st_ino == inode_) return Received::Own;
        // Its mode may have been changed since; only this taker reaches the name now.
        if (S_ISSOCK(st.st_mode) && (st.st_mode & 0777) != 0600)
            (void)::fchmodat(folder_->get(), name_.c_str(), 0600, 0);
        const auto presence = TRY(look_at(*folder_, name_)).presence;
        return presence == Presence::Dead ? Received::Dead : Received::Live;
    }

    // Keeps the socket listening and its name in place for the life of the
    // process: what the name holds belongs to another taker or to the holder.
    void abandon() && {
        bound_ = false;
        (void)socket_.release();
    }

private:
    Candidate(const UniqueFd& folder, std::string name) : folder_(&folder), name_(std::move(name)) {}

    const UniqueFd* folder_;
    std::string name_;
    UniqueFd socket_;
    bool bound_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

enum class Outcome { Holds, Busy, Again };

// Exchanges the taker's socket with what is at `name` until it receives a dead
// one (it holds the slot) or its own again (a live one holds it). Once it has
// received another's live socket it never lets go of it, not even on a failure.
Result<Outcome> settle(const UniqueFd& folder, const std::string& name, Candidate& mine) {
    const auto deadline = std::chrono::steady_clock::now() + kSettleLimit;
    for (bool first = true;; first = false) {
        if (!first) std::this_thread::sleep_for(kSettlePause);
        if (::renameat2(folder.get(), mine.name().c_str(), folder.get(), name.c_str(), RENAME_EXCHANGE) !=
            0) {
            if (errno == ENOENT && first) return Outcome::Again;
            const auto why = system_error();
            if (!first) std::move(mine).abandon();
            return fail(why);
        }
        auto received = mine.received();
        if (received && *received == Candidate::Received::Own) return Outcome::Busy;
        if (received && *received == Candidate::Received::Dead) return Outcome::Holds;
        if (!received || std::chrono::steady_clock::now() > deadline) {
            std::move(mine).abandon();
            return fail(received ? "another process is still taking it over" : received.error());
        }
    }
}

}  // namespace

std::optional<std::string> ExclusiveSlot::unfit_folder(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return fmt::format("{}: {}", folder.string(), system_error());
    if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", folder.string());
    if (st.st_uid != ::geteuid())
        return fmt::format("the folder {} belongs to another user", folder.string());
    if ((st.st_mode & 077) != 0)
        return fmt::format("others may enter the folder {} (mode {:04o})", folder.string(),
                           st.st_mode & 07777);
    return std::nullopt;
}

Result<std::optional<ExclusiveSlot>> ExclusiveSlot::try_take(const fs::path& place) {
    const auto failed = [&](const std::string& why) {
        return fail(fmt::format("Cannot hold {}: {}", place.string(), why));
    };
    auto folder = open_slot_folder(place.parent_path());
    if (!folder) return failed(folder.error());
    const std::string name = place.filename().string();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        auto found = look_at(*folder, name);
        if (!found) return failed(found.error());
        if (found->presence == Presence::Live) {
            if (!found->holder || found->holder->uid == ::geteuid()) return std::nullopt;
            return fail(
                fmt::format("{} is held by a process of another user (uid {}, pid {}), not by this user's "
                            "Vestrel",
                            place.string(), found->holder->uid, found->holder->pid));
        }
        auto mine = Candidate::listen_in(*folder, name);
        if (!mine) return failed(mine.error());
        if (found->presence == Presence::Absent) {
            if (::renameat2(folder->get(), mine->name().c_str(), folder->get(), name.c_str(),
                            RENAME_NOREPLACE) == 0)
                return ExclusiveSlot(std::move(*mine).take_socket());
            if (errno != EEXIST) return failed(system_error());
            continue;  // another taker put its socket there first
        }
        auto settled = settle(*folder, name, *mine);
        if (!settled) return failed(settled.error());
        if (*settled == Outcome::Holds) return ExclusiveSlot(std::move(*mine).take_socket());
        if (*settled == Outcome::Busy) return std::nullopt;
        // Again: the path went away under it; it is looked at anew.
    }
    return failed("its path keeps changing");
}

}  // namespace core
