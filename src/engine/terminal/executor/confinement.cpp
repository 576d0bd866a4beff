#include "engine/terminal/executor/confinement.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/home_folder.hpp"
#include "core/landlock.hpp"
#include "core/running_executable.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/permissions/program_folders.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelperName = "vestrel-confine";
constexpr std::string_view kBoundaryNote =
    "The command tried to change something outside the workspace folder, which needs the user's approval.";

KernelConfinement probe() {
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
    found.helper = program->parent_path() / kHelperName;
    if (::access(found.helper.c_str(), X_OK) != 0)
        found.missing = fmt::format("the helper {} is missing ({})", found.helper.string(), std::strerror(errno));
    return found;
}

struct ProbeSlot {
    std::mutex mutex;
    std::optional<KernelConfinement> probed;
};

ProbeSlot& probe_slot() {
    static ProbeSlot slot;
    return slot;
}

// Every folder the command may write besides the temporary one.
std::vector<std::string> writable_folders(std::string_view command) {
    std::vector<std::string> folders;
    if (auto workspace = permissions::workspace_folder()) {
        std::error_code error;
        auto physical = fs::canonical(*workspace, error);
        if (!error) folders.push_back(physical.string());
    }
    const auto home = core::home_folder();
    auto commands = permissions::read_commands_leniently(command);
    if (!home || !commands) return folders;
    for (const auto& simple : *commands) {
        if (simple.words.empty()) continue;
        for (std::string_view path : permissions::own_state_paths(fs::path(simple.words.front().value).filename().string())) {
            const auto full = *home / path;
            if (path.ends_with('/')) {
                std::error_code error;
                fs::create_directories(full, error);
            }
            folders.push_back(full.lexically_normal().string());
        }
    }
    return folders;
}

}  // namespace

KernelConfinement kernel_confinement() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.probed) {
        slot.probed = probe();
        if (slot.probed->available())
            logger()->info("Commands that run without a question are confined to the workspace folder (Landlock ABI {})",
                           slot.probed->abi);
        else
            logger()->warn("Commands run without confinement: {}; every command that changes files or runs "
                           "programs asks first",
                           *slot.probed->missing);
    }
    return *slot.probed;
}

void reset_kernel_confinement() {
    auto& slot = probe_slot();
    std::lock_guard lock(slot.mutex);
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

core::Result<ConfinedStart> confined_start(const std::vector<std::string>& argv, std::string_view command) {
    const auto confinement = kernel_confinement();
    if (!confinement.available()) return core::fail("Commands cannot be confined: " + *confinement.missing);
    ConfinedStart start{.argv = {confinement.helper.string()}, .temp = TRY(PrivateTempFolder::make())};
    auto folders = writable_folders(command);
    folders.push_back(start.temp->path().string());
    for (auto& folder : folders) {
        start.argv.emplace_back("--write");
        start.argv.push_back(std::move(folder));
    }
    start.argv.emplace_back("--");
    start.argv.insert(start.argv.end(), argv.begin(), argv.end());
    return start;
}

std::optional<std::string> boundary_note(int exit_code, std::string_view stdout_text, std::string_view stderr_text) {
    if (exit_code == 0) return std::nullopt;
    for (std::string_view output : {stderr_text, stdout_text})
        if (output.find("Permission denied") != std::string_view::npos ||
            output.find("Operation not permitted") != std::string_view::npos)
            return std::string(kBoundaryNote);
    return std::nullopt;
}

}  // namespace engine::terminal::executor
