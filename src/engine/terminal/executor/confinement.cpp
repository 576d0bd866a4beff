/*
 * Decides whether commands can be confined by the kernel and builds the argument vector that
 * starts them through the helper. One process-wide ProbeSlot under a mutex caches the costly
 * probe: the switch, the Landlock ABI, and the helper's location, protocol and view support. The
 * probe is repeated only when the helper's file identity changes or a reset clears it. Every
 * kernel_confinement call then checks what may change between commands and logs only when the
 * combined reasons differ from the last ones logged. set_own_places supplies the data folders and
 * locks that own_folders and hidden_places read. confined_start calls kernel_confinement before
 * hidden_places, which takes the slot lock itself.
 */
#include "engine/terminal/executor/confinement.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/confine_protocol.hpp"
#include "core/home_folder.hpp"
#include "core/landlock.hpp"
#include "core/process.hpp"
#include "core/running_executable.hpp"
#include "engine/terminal/executor/boundary_limits.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/permissions/permissions_file.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

// Looked for in the folder of the running executable unless a test helper is set.
constexpr std::string_view kHelperName = "vestrel-confine";
// Long enough for a static program on a busy machine; it only prints a line.
constexpr std::chrono::seconds kProtocolAnswerLimit{5};

// Process-wide cache and inputs. probed holds the probe result without the per-call checks, so a
// reason found for one call never sticks in the cache.
struct ProbeSlot {
    std::mutex mutex;
    std::optional<KernelConfinement> probed;
    std::optional<std::string> logged;  // the reasons last logged
    std::vector<fs::path> data_folders;
    std::vector<fs::path> locks;
    std::optional<fs::path> test_helper;
};

// A function-local static, created once on first use.
ProbeSlot& probe_slot() {
    static ProbeSlot slot;
    return slot;
}

// A helper that does not fit (built from other sources of its own) may lack
// what this program relies on: it counts as missing. Asked of the open file.
std::optional<std::string> other_protocol(const fs::path& helper, int file) {
    // Runs the already opened file rather than the path, so a file swapped under the name is not
    // the one asked.
    const auto answer = core::process::run({helper.string(), "--protocol"},
                                           {.timeout = kProtocolAnswerLimit, .executable_fd = file});
    const std::string_view ours = core::confine_protocol();
    if (!answer || !answer->success())
        return fmt::format("the helper {} does not tell its protocol", helper.string());
    std::string_view theirs = answer->stdout_text;
    // One trailing newline is dropped before the exact comparison. The mismatch message shows at
    // most 40 characters of the helper's answer.
    if (theirs.ends_with('\n')) theirs.remove_suffix(1);
    if (theirs == ours) return std::nullopt;
    return fmt::format("the helper {} does not fit the program (its protocol {:.40}, the program's {})",
                       helper.string(), theirs, ours);
}

// The helper opened once, so that what runs is the file that was checked.
void open_helper(KernelConfinement& found) {
    // The identity is taken before the file is opened, so helper_changed compares against the file
    // the name held at probe time.
    found.identity = core::identity_at(found.helper);
    if (::access(found.helper.c_str(), X_OK) != 0) {
        found.missing = fmt::format("the helper {} is missing ({})", found.helper.string(), std::strerror(errno));
        return;
    }
    // An O_PATH descriptor serves only to execute the file later. The shared_ptr lets every copy
    // of KernelConfinement and each ConfinedStart share this one descriptor.
    auto file = std::make_shared<core::UniqueFd>(::open(found.helper.c_str(), O_PATH | O_CLOEXEC));
    if (!*file) {
        found.missing = fmt::format("the helper {} cannot be opened ({})", found.helper.string(), std::strerror(errno));
        return;
    }
    // A protocol mismatch marks the helper missing, but the opened file is still kept.
    found.missing = other_protocol(found.helper, file->get());
    found.helper_file = std::move(file);
}

// Whether the helper can make the read-only view here (some kernels refuse
// user namespaces to unprivileged users); asked of the open file.
std::optional<std::string> why_no_view(const fs::path& helper, int file) {
    const auto answer = core::process::run({helper.string(), "--check-read-only-view"},
                                           {.timeout = kProtocolAnswerLimit, .executable_fd = file});
    // A failure to run gives the runner's error. A nonzero exit gives the helper's first output
    // line without its newline, or a fixed text when it printed nothing.
    if (answer && answer->success()) return std::nullopt;
    if (!answer) return answer.error();
    std::string_view why = answer->stdout_text;
    if (why.ends_with('\n')) why.remove_suffix(1);
    return why.empty() ? "the helper cannot make the read-only view" : std::string(why);
}

// What does not change while the program runs: the switch and the kernel; and
// where the helper is, which is opened and asked again whenever its file changes.
KernelConfinement probe(const std::optional<fs::path>& test_helper) {
    // The checks run in order and stop at the first reason: the switch, then Landlock, then the
    // program's location, then the helper.
    KernelConfinement found;
    if (const char* switch_ = std::getenv("VESTREL_LANDLOCK"); switch_ && std::string_view(switch_) == "off") {
        found.missing = "switched off (VESTREL_LANDLOCK=off)";
        return found;
    }
    found.abi = core::landlock::abi_version();
    // An ABI version of 0 means the kernel offers no Landlock.
    if (found.abi == 0) {
        found.missing = "the kernel offers no Landlock";
        return found;
    }
    auto program = core::running_executable();
    if (!program) {
        found.missing = program.error();
        return found;
    }
    found.helper = test_helper.value_or(program->parent_path() / kHelperName);
    open_helper(found);
    // available() here means open_helper succeeded, so helper_file is set and can be read.
    if (found.available()) found.view_missing = why_no_view(found.helper, found.helper_file->get());
    return found;
}

bool helper_changed(const KernelConfinement& probed) {
    // An empty helper path means the probe stopped before locating it; such a result is only
    // probed again after a reset.
    return !probed.helper.empty() && core::identity_at(probed.helper) != probed.identity;
}

OwnFolders own_folders(const ProbeSlot& slot) {
    // Parts that cannot be found, such as the program folder or the policy path, are left empty.
    OwnFolders own{.home = core::home_folder(), .data = slot.data_folders, .locks = slot.locks};
    if (auto program = core::running_executable()) own.program = program->parent_path();
    if (auto policy = permissions::config_path()) own.policy = *policy;
    own.policy_lock = permissions::save_lock_path();
    return own;
}

// What may change while it runs: the helper's modes, the workspace, and the
// names of the own files (a link may appear between two commands).
std::optional<std::string> why_not_here(const KernelConfinement& probed, const ProbeSlot& slot) {
    // The first reason found wins; the workspace checks run only when the helper and the own files
    // pass.
    if (auto why = changeable_by_others(probed.helper)) return why;
    const auto own = own_folders(slot);
    if (auto why = own_file_with_other_names(own)) return why;
    auto workspace = permissions::resolved_workspace_folder();
    if (!workspace) return std::nullopt;  // then nothing but the command's temporary folder is writable
    return workspace_holds_own_files(*workspace, own);
}

void log_change(ProbeSlot& slot, const KernelConfinement& now) {
    // Both reasons are joined, so a change in either logs again. The first call always logs
    // because logged starts empty. Full confinement gives the key "\n".
    const std::string reasons = now.missing.value_or("") + '\n' + now.view_missing.value_or("");
    // The same state as last time logs nothing, so repeated calls stay quiet.
    if (slot.logged == reasons) return;
    slot.logged = reasons;
    if (now.holds_metadata())
        logger()->info("Commands that run without a question are confined to the workspace folder (Landlock ABI {}, "
                       "all else read-only)",
                       now.abi);
    else if (now.available())
        logger()->warn(
            "Commands that run without a question are confined to the workspace folder (Landlock ABI {}), "
            "but modes and times outside it are not held here, nor owners (to the user's own groups), "
            "the times of links, extended attributes, ACLs and file flags, and they can read the "
            "program's own files and take the database's own locks: {}",
            now.abi, *now.view_missing);
    else
        logger()->warn(
            "Commands run without confinement: {}; the gate alone decides and fails closed: a line "
            "runs without a question only when it reads every option and script in it as its program "
            "does and the line only reads; anything else asks",
            *now.missing);
}

// The program's own places, each where its links lead: files first, since a
// hidden folder shows nothing of what lies in it.
std::vector<std::string> hidden_places() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    const auto own = own_folders(slot);
    std::vector<std::string> places;
    // Files come before folders and the policy's folder comes last, as the comment above requires.
    // Each path is resolved through its links.
    for (const auto& file : own.locks) places.push_back(physical_path(file).string());
    if (own.policy_lock) places.push_back(physical_path(*own.policy_lock).string());
    if (own.policy) places.push_back(physical_path(*own.policy).string());
    for (const auto& folder : own.data) places.push_back(physical_path(folder).string());
    if (own.policy) places.push_back(physical_path(own.policy->parent_path()).string());
    return places;
}

// The workspace as the kernel holds it: every link resolved.
std::vector<std::string> writable_folders() {
    // Empty without a workspace; the command's temporary folder is then the only writable place.
    std::vector<std::string> folders;
    if (auto workspace = permissions::resolved_workspace_folder()) folders.push_back(workspace->string());
    return folders;
}

}  // namespace

KernelConfinement kernel_confinement() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    // The probe is skipped unless nothing is cached or the helper's file now differs from the one
    // opened.
    if (!slot.probed || helper_changed(*slot.probed)) slot.probed = probe(slot.test_helper);
    KernelConfinement now = *slot.probed;
    // The per-call checks overwrite missing only in the returned copy, never in slot.probed.
    if (now.available()) now.missing = why_not_here(now, slot);
    log_change(slot, now);
    return now;
}

// The cached probe is not cleared; the next kernel_confinement and hidden_places calls read the
// new places.
void set_own_places(std::vector<fs::path> data_folders, std::vector<fs::path> locks) {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    slot.data_folders = std::move(data_folders);
    slot.locks = std::move(locks);
}

void reset_kernel_confinement() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    slot.probed.reset();
    // Clearing logged makes the next call log again even if its reasons are the same.
    slot.logged.reset();
}

// The probe is cleared so the new helper is used, but logged is kept, so unchanged reasons are not
// logged again.
void use_helper_for_tests(std::optional<fs::path> helper) {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    slot.test_helper = std::move(helper);
    slot.probed.reset();
}

// This call releases the slot lock before hidden_places takes it again.
core::Result<ConfinedStart> confined_start(const std::vector<std::string>& argv) {
    const auto confinement = kernel_confinement();
    // TRY returns the temporary-folder error at once, before any arguments are built.
    if (!confinement.available()) return core::fail("Commands cannot be confined: " + *confinement.missing);
    ConfinedStart start{.argv = {confinement.helper.string()},
                        .helper_file = confinement.helper_file,
                        .temp = TRY(PrivateTempFolder::make()),
                        .writable = writable_folders()};
    std::error_code error;
    // The physical path is given so the boundary matches what the kernel sees. If resolving fails,
    // the path as made is used instead.
    const auto temp = fs::canonical(start.temp->path(), error);
    start.writable.push_back(error ? start.temp->path().string() : temp.string());
    // --hide places are passed only with the read-only view; under Landlock alone nothing is
    // hidden.
    if (confinement.holds_metadata()) {
        start.argv.emplace_back("--read-only-view");
        start.hidden = hidden_places();
        for (const auto& place : start.hidden) {
            start.argv.emplace_back("--hide");
            start.argv.push_back(place);
        }
    }
    for (const auto& folder : start.writable) {
        start.argv.emplace_back("--write");
        start.argv.push_back(folder);
    }
    // "--" ends the helper's options, so the command's own vector is never read as one of them.
    start.argv.emplace_back("--");
    start.argv.insert(start.argv.end(), argv.begin(), argv.end());
    // The devices are added after the vector is built, so they are listed in writable but never
    // passed as --write.
    for (const char* device : core::landlock::kShellDevices) start.writable.emplace_back(device);
    return start;
}

}  // namespace engine::terminal::executor
