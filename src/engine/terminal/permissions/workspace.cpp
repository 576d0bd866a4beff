/*
 * Finds the agent's workspace folder and keeps its link-resolved form. workspace_folder takes the
 * policy's default_cwd, with a leading "~" replaced by the home folder, or else creates "Vestrel"
 * under the home folder. resolved_workspace_folder canonicalizes that folder and stores the result
 * in one process-wide slot under a mutex. The slot is keyed by the policy's load count and the
 * spelled path, so a reload or a new default_cwd resolves the folder again. A folder that cannot
 * be fully canonicalized is returned without being stored.
 */
#include "engine/terminal/permissions/workspace.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/home_folder.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"

namespace engine::terminal::permissions {
namespace {

// The slot's entry: the path as the policy spells it and its canonical form, tagged with
// PERMISSIONS.loads() at the time it was resolved.
struct ResolvedWorkspace {
    std::uint64_t load = 0;  // of the policy it was resolved for
    std::filesystem::path spelled;
    std::filesystem::path physical;
};

struct ResolvedSlot {
    std::mutex mutex;
    std::optional<ResolvedWorkspace> resolved;
};

ResolvedSlot& resolved_slot() {
    static ResolvedSlot slot;
    return slot;
}

}  // namespace

std::string expand_home(std::string_view path) {
    // Only exactly "~" or a "~/" prefix is expanded; "~user" and "~x" come back as written.
    if (path != "~" && !path.starts_with("~/")) return std::string(path);
    auto home = core::home_folder();
    if (!home) return std::string(path);
    // With home "/home/me", "~/a/b" drops its first two characters and becomes "/home/me/a/b".
    return path == "~" ? home->string() : (*home / path.substr(2)).string();
}

core::Result<std::filesystem::path> workspace_folder() {
    // A configured folder is returned as written (after "~" expansion), without being created or
    // checked for existence.
    if (auto configured = get_permissions()->default_cwd)
        return std::filesystem::path(expand_home(*configured));
    auto home = core::home_folder();
    if (!home) return core::fail("The workspace folder is unknown: no home folder");
    auto folder = *home / "Vestrel";
    // EEXIST counts as success, so a second call finds the folder already made and goes on.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return core::fail("Failed to create the workspace folder " + folder.string() + ": " +
                          std::strerror(errno));
    return folder;
}

core::Result<std::filesystem::path> resolved_workspace_folder() {
    // The count is read before the folder. If a reload happens in between, the slot holds an older
    // count than the folder it stores, and the next call resolves again.
    const auto load = PERMISSIONS.loads();
    auto spelled = TRY(workspace_folder());
    auto& slot = resolved_slot();
    std::lock_guard lock(slot.mutex);
    // The stored form is reused only when both the load count and the spelled path still match.
    if (slot.resolved && slot.resolved->load == load && slot.resolved->spelled == spelled)
        return slot.resolved->physical;
    std::error_code error;
    auto physical = std::filesystem::canonical(spelled, error);
    // canonical fails when part of the path is missing. weakly_canonical then resolves the part
    // that exists and keeps the rest as written; if that fails too, the lexical normal form is
    // used. Neither result is stored.
    if (error) {
        auto partly = std::filesystem::weakly_canonical(spelled, error);
        return error ? spelled.lexically_normal() : partly;
    }
    slot.resolved = ResolvedWorkspace{.load = load, .spelled = std::move(spelled), .physical = physical};
    return physical;
}

}  // namespace engine::terminal::permissions
