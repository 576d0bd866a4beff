#include "core/exclusive_slot.hpp"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/unique_fd.hpp"

namespace core {
namespace {

// Stable across builds and processes, unlike std::hash.
std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ULL;
    return hash;
}

std::pair<sockaddr_un, socklen_t> address_of(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: a leading NUL, then the name, no terminator.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return {address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())};
}

// Whose the bound name is: this user's holder is busy, anything else is no holder of ours.
Result<std::optional<ExclusiveSlot>> judge_holder(const std::filesystem::path& file,
                                                  const sockaddr_un& address, socklen_t length) {
    const UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe)
        return fail(fmt::format("Cannot check who holds {}: {}", file.string(), std::strerror(errno)));
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // A full queue of a listening holder: taken as ours, as it cannot be told.
        if (errno == EAGAIN) return std::nullopt;
        return fail(
            fmt::format("{} is held by something that is not this user's Vestrel (its name is taken, but "
                        "nothing listens on it)",
                        file.string()));
    }
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return fail(fmt::format("Cannot check who holds {}: {}", file.string(), std::strerror(errno)));
    if (peer.uid == ::geteuid()) return std::nullopt;
    return fail(
        fmt::format("{} is held by a process of another user (uid {}, pid {}), not by this user's Vestrel",
                    file.string(), peer.uid, peer.pid));
}

}  // namespace

std::string ExclusiveSlot::name_for(const std::filesystem::path& file) {
    std::error_code error;
    auto folder = std::filesystem::weakly_canonical(file.parent_path(), error);
    if (error) folder = file.parent_path().lexically_normal();
    return fmt::format("vestrel-slot/{}/{:016x}", ::geteuid(), fnv1a((folder / file.filename()).string()));
}

Result<std::optional<ExclusiveSlot>> ExclusiveSlot::try_take(const std::filesystem::path& file) {
    // Close-on-exec: a child started meanwhile must not keep the slot held.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fail(fmt::format("Cannot hold {}: {}", file.string(), std::strerror(errno)));
    const auto [address, length] = address_of(name_for(file));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno == EADDRINUSE) return judge_holder(file, address, length);
        return fail(fmt::format("Cannot hold {}: {}", file.string(), std::strerror(errno)));
    }
    // Listening, so that a later taker can ask whose it is. Nothing is accepted.
    if (::listen(fd.get(), SOMAXCONN) != 0)
        return fail(fmt::format("Cannot hold {}: {}", file.string(), std::strerror(errno)));
    return ExclusiveSlot(std::move(fd));
}

}  // namespace core
