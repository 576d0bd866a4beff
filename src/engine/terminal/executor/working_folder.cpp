/*
 * Chooses the folder a command starts in and records in the shared LAST_TERMINAL_CWD, under its
 * mutex, the folder the next command should start in. `choose_start_folder` reads the remembered
 * folder; `remember_folders` writes the start folder first and then may overwrite it with the
 * target of a leading cd.
 */
#include "engine/terminal/executor/working_folder.hpp"

#include <filesystem>
#include <mutex>

#include "core/utf8.hpp"
#include "engine/terminal/executor/module_log.hpp"
#include "engine/terminal/executor/shared_state.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::executor {
namespace {

std::optional<std::string> remembered() {
    std::lock_guard lock(LAST_TERMINAL_CWD.mutex);
    return LAST_TERMINAL_CWD.value;
}

void remember(std::string folder) {
    std::lock_guard lock(LAST_TERMINAL_CWD.mutex);
    LAST_TERMINAL_CWD.value = std::move(folder);
}

// Removes every repeated quote at both ends. Applied twice by the caller, `"'x'"` gives `'x'` and
// then `x`.
std::string_view strip(std::string_view text, char quote) {
    while (text.starts_with(quote)) text.remove_prefix(1);
    while (text.ends_with(quote)) text.remove_suffix(1);
    return text;
}

// The target of a leading "cd ", with its quotes stripped; empty when none.
std::string leading_cd_target(std::string_view command) {
    auto text = core::utf8::trim(command);
    // A bare "cd" has no target. For "cd ~/a && make", the target is "~/a", cut at the first "&&",
    // or at the first ";" when there is none.
    if (text.size() < 3 || !text.starts_with("cd ")) return {};
    auto rest = core::utf8::trim(text.substr(3));
    auto cut = rest.find("&&");
    if (cut == std::string_view::npos) cut = rest.find(';');
    auto target = core::utf8::trim(rest.substr(0, cut));
    return std::string(strip(strip(target, '"'), '\''));
}

bool is_absolute(std::string_view target) {
    // Drive forms such as "C:\" or "C:/" also count as absolute.
    return target.starts_with('/') || target.starts_with('~') ||
           (target.size() >= 3 && target[1] == ':' && (target[2] == '\\' || target[2] == '/'));
}

}  // namespace

std::optional<std::string> choose_start_folder(const std::optional<std::string>& requested) {
    auto workspace = permissions::workspace_folder();
    if (requested) {
        if (requested->starts_with('/') || !workspace) return permissions::expand_home(*requested);
        // A relative request is joined to the workspace and normalized, so "src/../lib" becomes
        // the workspace's "lib".
        return (*workspace / permissions::expand_home(*requested)).lexically_normal().string();
    }
    // With nothing requested, the remembered folder wins over the workspace.
    if (auto folder = remembered()) return folder;
    if (workspace) return workspace->string();
    return std::nullopt;
}

void remember_folders(const std::string& command, const std::optional<std::string>& start_folder) {
    if (!start_folder) return;
    remember(*start_folder);
    const std::string target = leading_cd_target(command);
    if (target.empty()) return;
    std::string folder =
        is_absolute(target) ? permissions::expand_home(target) : *start_folder + "/" + target;
    std::error_code error;
    // The error_code overload throws nothing. A target that is no existing folder leaves the start
    // folder remembered.
    if (!std::filesystem::is_directory(folder, error)) return;
    logger()->info("Tracking CWD change from command: {}", folder);
    remember(std::move(folder));
}

}  // namespace engine::terminal::executor
