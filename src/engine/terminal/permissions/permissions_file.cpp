/*
 * Finds, reads and saves the terminal policy file in ~/.vestrel. read_policy parses the file and
 * judges its trust, and failed_closed turns a reading that is not believed into a policy that asks
 * before running anything. save_over creates the folder and refuses a file that is not believed.
 * It then resolves where the file really lies, takes the save lock beside it, hands a fresh
 * reading to the caller's settle function and replaces the file through the folder's descriptor.
 * save_lock_path and save_over both name the lock from where_it_lies, so processes that reach the
 * file through a link and through its target share one lock.
 */
#include "engine/terminal/permissions/permissions_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "core/exclusive_slot.hpp"
#include "core/home_folder.hpp"
#include "core/nofollow_file.hpp"
#include "core/unique_fd.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/policy_trust.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = ".vestrel";
constexpr const char* kFileName = "terminal-permissions.json";
constexpr const char* kLockSuffix = ".lock";

// Where the policy's commands would start, as spelled.
fs::path workspace_of(const TerminalPermissions& policy) {
    // A default folder with "~" is expanded here; without a home folder the fallback is
    // "/Vestrel".
    if (policy.default_cwd) return expand_home(*policy.default_cwd);
    return core::home_folder().value_or("/") / "Vestrel";
}

std::string not_trusted(const fs::path& path, const std::string& why) {
    return fmt::format("the terminal policy file {} is not trusted: {}", path.string(), why);
}

// The folder the file lies in once its links are followed, and its name
// there; the file need not exist yet.
core::Result<std::pair<fs::path, std::string>> where_it_lies(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) return core::fail(error.message());
    // symlink_status looks at a link itself, so a link whose target is missing counts as existing
    // here and then fails in canonical, which needs every part to exist; only a missing file
    // itself takes the parent branch.
    if (fs::exists(status)) {
        auto file = fs::canonical(path, error);
        if (!error) return std::pair{file.parent_path(), file.filename().string()};
    } else {
        // A missing file is placed by its folder, which must exist: a missing ~/.vestrel fails
        // here.
        auto folder = fs::canonical(path.parent_path(), error);
        if (!error) return std::pair{std::move(folder), path.filename().string()};
    }
    return core::fail(error.message());
}

// The save lock, waited for as long as another process saves (polled: the
// holder is another process, on the real clock). A read lock on it, which a
// command confined by Landlock alone can take, refuses at once, naming who.
core::Result<core::ExclusiveSlot> hold_save_lock(const fs::path& lock, const SaveOptions& options,
                                                 const std::function<void()>& step) {
    // Each system call of taking the slot counts as a save step, so before_step can pause a save
    // while it takes the lock.
    const core::ExclusiveSlot::Options taking{.before_call = [&](int) { step(); }, .keep_folder_mode = true};
    const auto give_up = std::chrono::steady_clock::now() + options.lock_wait;
    // Pauses grow 1, 2, 4, 8, 16 ms and then stay at 20 ms, about fifty polls a second while
    // another process holds the lock.
    for (auto pause = std::chrono::milliseconds(1);;
         pause = std::min(pause * 2, std::chrono::milliseconds(20))) {
        auto slot = core::ExclusiveSlot::try_take(lock, taking);
        if (!slot) return core::fail(std::move(slot.error()));
        if (*slot) return std::move(**slot);
        // The deadline is checked only after an attempt, so even a lock_wait of zero tries once.
        if (std::chrono::steady_clock::now() >= give_up)
            return core::fail(
                fmt::format("another process has been saving it for {} ms", options.lock_wait.count()));
        std::this_thread::sleep_for(pause);
    }
}

// ~/.vestrel, made by an earlier version, may be open to others: closed to
// them, the user's own bits as they are.
void close_own_folder(const fs::path& home) {
    struct stat st {};
    // 07700 keeps the owner bits and the setuid, setgid and sticky bits and clears group and
    // other: 0755 becomes 0700, 02775 becomes 02700. A folder that cannot be opened or stat'ed is
    // left as it is.
    if (auto own = core::open_folder_beneath(home, kFolder, std::nullopt);
        own && ::fstat(own->get(), &st) == 0)
        ::fchmod(own->get(), st.st_mode & 07700);
}

}  // namespace

std::optional<fs::path> config_path() {
    auto home = core::home_folder();
    if (!home) return std::nullopt;
    return *home / kFolder / kFileName;
}

std::optional<fs::path> save_lock_path() {
    const auto path = config_path();
    if (!path) return std::nullopt;
    // Without the folder, where_it_lies fails, so there is no lock path.
    const auto place = where_it_lies(*path);
    if (!place) return std::nullopt;
    return place->first / (place->second + kLockSuffix);
}

PolicyReading read_policy(const TerminalPermissions* in_effect) {
    PolicyReading reading;
    const auto path = config_path();
    if (!path) return reading;
    const auto read = read_policy_file(*path);
    reading.identity = read.identity;
    if (read.text) {
        auto parsed = from_file_text(*read.text);
        if (parsed)
            reading.policy = std::move(*parsed);
        else
            reading.parse_error = std::move(parsed.error());
    }
    // A distrust found while reading wins; otherwise, only when the file is reached through a
    // link, that link is checked against the workspace the file's own policy names, then the one
    // in effect, stopping at the first reason.
    auto why = read.distrust;
    const TerminalPermissions* named = reading.policy ? &*reading.policy : nullptr;
    for (const auto* policy : {named, in_effect})
        if (!why && policy && read.link_target)
            why = link_into_workspace(*read.link_target, workspace_of(*policy));
    if (why) reading.distrusted = not_trusted(*path, *why);
    return reading;
}

TerminalPermissions failed_closed(const PolicyReading& reading) {
    auto policy = TerminalPermissions::defaults();
    const auto& file = reading.policy;
    // Asking is as far as it goes: a file that runs nothing stays so.
    const bool denies = file && file->security_mode == TerminalSecurityMode::Deny;
    policy.security_mode = denies ? TerminalSecurityMode::Deny : TerminalSecurityMode::AskAll;
    if (file) {
        // Both lists come only from a file that parsed; each default blocklist fragment not
        // already present is appended, so none is doubled. Every other value, default_cwd
        // included, stays at the defaults.
        policy.allowlist = file->allowlist;
        policy.blocklist = file->blocklist;
        for (auto& fragment : TerminalPermissions::default_blocklist())
            if (std::ranges::find(policy.blocklist, fragment) == policy.blocklist.end())
                policy.blocklist.push_back(std::move(fragment));
    }
    policy.distrusted = reading.distrusted;
    logger()->warn(
        "{}; no command runs without a question, and nothing is saved over the file until it can be trusted",
        reading.distrusted.value_or("the terminal policy file is not trusted"));
    return policy;
}

core::Result<core::FileIdentity> save_over(const SaveSettle& settle, const TerminalPermissions* in_effect,
                                           const SaveOptions& options) {
    // before_step is called with 0 first, then once per system call of taking the lock, then
    // before settling, before writing and after the file is stat'ed.
    int steps = 0;
    const auto step = [&] {
        if (options.before_step) options.before_step(steps);
        ++steps;
    };
    step();
    const auto home = core::home_folder();
    if (!home) return core::fail("Failed to write permissions: the home folder is unknown");
    // mkdir accepts an existing folder (EEXIST), and the trust check that follows runs before a
    // lock or temporary file is created beside the file.
    const auto path = *home / kFolder / kFileName;
    // Made when missing; a link there is followed as loading follows it.
    if (::mkdir((*home / kFolder).c_str(), 0700) != 0 && errno != EEXIST)
        return core::fail(fmt::format("Failed to create config directory: {}", std::strerror(errno)));
    // Judged before anything is made beside it.
    if (auto why = read_policy(in_effect).distrusted) return core::fail("Not saved: " + *why);
    // Written where it is read: through a link loading believes.
    const auto place = where_it_lies(path);
    if (!place) return core::fail("Failed to write permissions: " + place.error());
    // The file is replaced and stat'ed relative to this descriptor, so swapping the folder path
    // afterwards cannot redirect the write; O_NOFOLLOW refuses a link as the last part, which
    // canonical has already resolved.
    const core::UniqueFd folder(
        ::open(place->first.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return core::fail(fmt::format("Failed to write permissions: {}", std::strerror(errno)));
    close_own_folder(*home);

    const auto lock = hold_save_lock(place->first / (place->second + kLockSuffix), options, step);
    if (!lock) return core::fail("Failed to write permissions: " + lock.error());
    step();
    // The settle function gets a reading made under the lock, so it sees any save another process
    // finished while this one waited; TRY returns its error before anything is written.
    auto policy = TRY(settle(read_policy(in_effect)));
    step();
    auto written = core::replace_file_in(folder, place->second, to_file_text(policy), 0600);
    if (!written) return core::fail("Failed to write permissions: " + written.error());
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW stats the file just renamed into place; its identity is what the caller
    // records as last written.
    if (::fstatat(folder.get(), place->second.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return core::fail(fmt::format("Failed to write permissions: {}", std::strerror(errno)));
    step();
    logger()->info("Saved terminal permissions to \"{}\"", path.string());
    return core::identity_of(st);
}

}  // namespace engine::terminal::permissions
