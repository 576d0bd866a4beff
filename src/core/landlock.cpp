#include "core/landlock.hpp"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/unique_fd.hpp"

namespace core::landlock {
namespace {

// The system headers may predate the kernel: the ABI's later rights, its
// scopes and the grown ruleset record are spelled out here as the kernel
// defines them.
constexpr std::uint64_t kTruncate = 1ULL << 14;   // ABI 3
constexpr std::uint64_t kIoctlDev = 1ULL << 15;   // ABI 5
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // ABI 6

struct RulesetAttributes {
    std::uint64_t handled_access_fs = 0;
    std::uint64_t handled_access_net = 0;  // ABI 4; left alone: the network stays open
    std::uint64_t scoped = 0;              // ABI 6
};

// The rights a file itself can be given (the rest concern folders).
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate | kIoctlDev;

// Every right that changes something; reading and executing are not handled, so stay allowed.
std::uint64_t write_rights(int abi) {
    std::uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                           LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                           LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                           LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                           LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) rights |= kTruncate;
    if (abi >= 5) rights |= kIoctlDev;
    return rights;
}

// The part of the record the ABI knows: the kernel refuses unknown trailing fields.
std::size_t attributes_size(int abi) {
    if (abi >= 6) return sizeof(RulesetAttributes);
    if (abi >= 4) return offsetof(RulesetAttributes, scoped);
    return offsetof(RulesetAttributes, handled_access_net);
}

Result<void> failure(const std::string& what, int error) {
    return fail(what + ": " + std::strerror(error));
}

Result<void> add_path(int ruleset, const std::string& path, std::uint64_t rights) {
    UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return {};
        return failure("cannot open " + path, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failure("cannot inspect " + path, errno);
    landlock_path_beneath_attr rule{};
    rule.allowed_access = S_ISDIR(st.st_mode) ? rights : rights & kFileRights;
    rule.parent_fd = fd.get();
    if (::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
        return failure("cannot allow writing beneath " + path, errno);
    return {};
}

// Enters the ruleset's domain, after setting no_new_privs (so that no program
// this process executes gains privileges).
Result<void> enter(const RulesetAttributes& attributes, int abi,
                   const std::vector<std::string>& writable) {
    UniqueFd ruleset(static_cast<int>(
        ::syscall(SYS_landlock_create_ruleset, &attributes, attributes_size(abi), 0)));
    if (!ruleset) return failure("cannot create a Landlock ruleset", errno);
    for (const auto& path : writable) TRY_VOID(add_path(ruleset.get(), path, attributes.handled_access_fs));
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return failure("cannot set no_new_privs", errno);
    if (::syscall(SYS_landlock_restrict_self, ruleset.get(), 0) != 0)
        return failure("cannot restrict the process", errno);
    return {};
}

}  // namespace

int abi_version() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi > 0 ? static_cast<int>(abi) : 0;
}

Result<void> restrict_self(const std::vector<std::string>& writable) {
    const int abi = abi_version();
    if (abi == 0) return fail("the kernel offers no Landlock");
    RulesetAttributes attributes{.handled_access_fs = write_rights(abi)};
    if (abi >= kSignalScopeAbi) attributes.scoped = kScopeAbstractUnixSocket | kScopeSignal;
    return enter(attributes, abi, writable);
}

Result<void> scope_signals() {
    const int abi = abi_version();
    if (abi < kSignalScopeAbi) return fail("the kernel's Landlock has no signal scope");
    // Every layer denies moving a file to another folder unless it handles
    // that right and grants it, so this layer grants it everywhere: it is
    // only about signals.
    return enter({.handled_access_fs = LANDLOCK_ACCESS_FS_REFER, .scoped = kScopeSignal}, abi, {"/"});
}

}  // namespace core::landlock
