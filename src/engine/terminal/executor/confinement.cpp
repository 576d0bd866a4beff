#include "engine/terminal/executor/confinement.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/home_folder.hpp"
#include "core/landlock.hpp"
#include "core/process.hpp"
#include "core/running_executable.hpp"
#include "core/version.hpp"
#include "engine/terminal/executor/boundary_limits.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/permissions/permissions_file.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelperName = "vestrel-confine";
// Long enough for a static program on a busy machine; it only prints a line.
constexpr std::chrono::seconds kVersionAnswerLimit{5};

struct ProbeSlot {
    std::mutex mutex;
    std::optional<KernelConfinement> probed;
    std::optional<std::string> logged;  // the reason last logged ("" for confined)
    std::optional<fs::path> data_folder;
    std::optional<fs::path> test_helper;
};

ProbeSlot& probe_slot() {
    static ProbeSlot slot;
    return slot;
}

// An update that replaced only the program leaves a helper built for another
// version, which may lack what this one relies on: it counts as missing.
std::optional<std::string> other_version(const fs::path& helper) {
    const auto answer = core::process::run({helper.string(), "--version"}, {.timeout = kVersionAnswerLimit});
    const std::string_view ours = core::version_text();
    if (!answer || !answer->success())
        return fmt::format("the helper {} does not tell its version", helper.string());
    std::string_view theirs = answer->stdout_text;
    if (theirs.ends_with('\n')) theirs.remove_suffix(1);
    if (theirs == ours) return std::nullopt;
    return fmt::format("the helper {} belongs to another version ({:.40}) than the program ({})", helper.string(),
                       theirs, ours);
}

// What does not change while the program runs: the switch, the kernel, where the helper is.
KernelConfinement probe(const std::optional<fs::path>& test_helper) {
    KernelConfinement found;
    if (const char* switch_ = std::getenv("VESTREL_LANDLOCK"); switch_ && std::string_view(switch_) == "off") {
        found.missing = "switched off (VESTREL_LANDLOCK=off)";
        return found;
    }
    found.abi = core::landlock::abi_version();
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
    if (::access(found.helper.c_str(), X_OK) != 0)
        found.missing = fmt::format("the helper {} is missing ({})", found.helper.string(), std::strerror(errno));
    else
        found.missing = other_version(found.helper);
    return found;
}

OwnFolders own_folders(const std::optional<fs::path>& data_folder) {
    OwnFolders own{.home = core::home_folder(), .data = data_folder};
    if (auto program = core::running_executable()) own.program = program->parent_path();
    if (auto policy = permissions::config_path()) own.policy = policy->parent_path();
    return own;
}

// What may change while it runs: the helper's modes and the workspace.
std::optional<std::string> why_not_here(const KernelConfinement& probed, const std::optional<fs::path>& data_folder) {
    if (auto why = changeable_by_others(probed.helper)) return why;
    auto workspace = permissions::workspace_folder();
    if (!workspace) return std::nullopt;  // then nothing but the command's temporary folder is writable
    return workspace_holds_own_files(*workspace, own_folders(data_folder));
}

void log_change(ProbeSlot& slot, const KernelConfinement& now) {
    const std::string reason = now.missing.value_or("");
    if (slot.logged == reason) return;
    slot.logged = reason;
    if (now.available())
        logger()->info("Commands that run without a question are confined to the workspace folder (Landlock ABI {})",
                       now.abi);
    else
        logger()->warn("Commands run without confinement: {}; the gate alone decides: the uses it knows to change "
                       "files or run programs ask first, and any other program runs as the allowlist lets it",
                       reason);
}

// The workspace as Landlock sees it: every link resolved.
std::vector<std::string> writable_folders() {
    std::vector<std::string> folders;
    if (auto workspace = permissions::workspace_folder()) {
        std::error_code error;
        auto physical = fs::canonical(*workspace, error);
        if (!error) folders.push_back(physical.string());
    }
    return folders;
}

}  // namespace

KernelConfinement kernel_confinement() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.probed) slot.probed = probe(slot.test_helper);
    KernelConfinement now = *slot.probed;
    if (now.available()) now.missing = why_not_here(now, slot.data_folder);
    log_change(slot, now);
    return now;
}

void set_data_folder(std::optional<fs::path> folder) {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    slot.data_folder = std::move(folder);
}

void reset_kernel_confinement() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    slot.probed.reset();
    slot.logged.reset();
}

void use_helper_for_tests(std::optional<fs::path> helper) {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    slot.test_helper = std::move(helper);
    slot.probed.reset();
}

core::Result<std::shared_ptr<PrivateTempFolder>> PrivateTempFolder::make() {
    std::error_code error;
    const auto base = fs::temp_directory_path(error);
    if (error) return core::fail("No temporary folder: " + error.message());
    std::string pattern = (base / "vestrel-command-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return core::fail(fmt::format("Cannot make a temporary folder in {}: {}", base.string(), std::strerror(errno)));
    return std::shared_ptr<PrivateTempFolder>(new PrivateTempFolder(pattern));
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
    if (error) logger()->warn("Failed to remove the command's temporary folder {}: {}", path_.string(), error.message());
}

core::Result<ConfinedStart> confined_start(const std::vector<std::string>& argv) {
    const auto confinement = kernel_confinement();
    if (!confinement.available()) return core::fail("Commands cannot be confined: " + *confinement.missing);
    // The very file whose modes were checked, whatever links lead to it.
    std::error_code error;
    const auto helper = fs::canonical(confinement.helper, error);
    if (error) return core::fail("The helper cannot be found: " + error.message());
    ConfinedStart start{.argv = {helper.string()}, .temp = TRY(PrivateTempFolder::make()), .writable = writable_folders()};
    const auto temp = fs::canonical(start.temp->path(), error);
    start.writable.push_back(error ? start.temp->path().string() : temp.string());
    for (const auto& folder : start.writable) {
        start.argv.emplace_back("--write");
        start.argv.push_back(folder);
    }
    start.argv.emplace_back("--");
    start.argv.insert(start.argv.end(), argv.begin(), argv.end());
    for (const char* device : core::landlock::kShellDevices) start.writable.emplace_back(device);
    return start;
}

}  // namespace engine::terminal::executor
