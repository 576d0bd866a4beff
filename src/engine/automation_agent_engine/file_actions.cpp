/*
 * Carries out WriteFile. It resolves the requested path against the workspace folder and decides
 * where the write really lands. A write that lands outside the workspace, or inside a .git folder,
 * needs approval through the terminal approval flow; if the security policy allows no question, it
 * fails outright. The folders on the way are then opened or created beneath a base folder without
 * following links, and the file is replaced inside the last one.
 */
#include "engine/automation_agent_engine/file_actions.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "core/nofollow_file.hpp"
#include "core/utf8.hpp"
#include "core/uuid.hpp"
#include "engine/automation_agent_engine/action_log.hpp"
#include "engine/automation_agent_engine/approval_watcher.hpp"
#include "engine/terminal/executor/approvals.hpp"
#include "engine/terminal/executor/terminal_events.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/permissions/word_paths.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::automation_agent_engine {
namespace {

namespace fs = std::filesystem;
namespace permissions = terminal::permissions;

// Purely lexical. /w/a/b inside /w gives "a/b", which is true; /x gives "../x", which is false; /w
// itself gives ".", which is false.
bool inside(const fs::path& path, const fs::path& folder) {
    auto relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// What is written into git's own folder decides what git runs.
bool in_git_folder(const fs::path& path, const fs::path& folder) {
    // Every component of the relative path is checked case-insensitively, the file name included,
    // so /w/sub/.GIT/hooks/x counts.
    return std::ranges::any_of(path.lexically_relative(folder),
                               [](const fs::path& part) { return core::utf8::to_lower(part.string()) == ".git"; });
}

// The file a write makes, and the folder from which the folders on the way to
// it are opened without following links.
struct Destination {
    fs::path base;
    fs::path file;
    bool in_workspace = false;
};

// A path inside the workspace as written is written beneath it. Any other is
// judged by the place it reaches: the links of the folders on the way (a home
// folder reached through one) are followed, a link at the file itself is not,
// so a path that reaches the workspace is a write into it, and one outside is
// asked for and written where it really lands.
Destination destination_of(const fs::path& target, const fs::path& workspace) {
    // A path lexically inside the workspace is accepted as written, without resolving any links,
    // and the workspace becomes the base.
    if (inside(target, workspace)) return {workspace, target, true};
    const auto physical_folder = permissions::physical_path(target.parent_path());
    // When the parent folder cannot be resolved, the write is judged to be outside the workspace,
    // with the filesystem root as its base.
    if (!physical_folder) return {target.root_path(), target, false};
    const auto file = *physical_folder / target.filename();
    // The workspace is resolved too, so a workspace reached through a link still matches the
    // resolved file.
    const auto physical_workspace = permissions::physical_path(workspace).value_or(workspace);
    if (inside(file, physical_workspace)) return {physical_workspace, file, true};
    return {file.root_path(), file, false};
}

// None when the write may go ahead, else the failure text.
std::optional<std::string> approve_write(const RunContext& run, const fs::path& target, const fs::path& lands_at,
                                         const fs::path& workspace, const types::AgentAction& action,
                                         std::string_view where) {
    {
        auto policy = permissions::get_permissions();
        // Asking is possible under AskAll, or under any mode other than Deny while ask mode is not
        // Off.
        const bool can_ask = policy->security_mode == permissions::TerminalSecurityMode::AskAll ||
                             (policy->security_mode != permissions::TerminalSecurityMode::Deny &&
                              policy->ask_mode != permissions::AskMode::Off);
        if (!can_ask) return fmt::format("Writing {} is not allowed: {}", where, target.string());
    }
    // The command carries the path as written; resolved_path carries where the write actually
    // lands.
    const permissions::ApprovalRequest request{.request_id = core::random_uuid(),
                                               .command = "WRITE_FILE:" + target.string(),
                                               .executable = "WRITE_FILE",
                                               .resolved_path = lands_at.string(),
                                               .working_dir = workspace.string(),
                                               .timestamp = terminal::executor::now_ms(),
                                               .reason = action.reasoning};
    core::Result<permissions::ApprovalDecision> decision;
    {
        // The watcher lives only for the duration of the blocking approval wait.
        ApprovalWatcher watcher(run.events, "Emitting terminal approval request to UI");
        decision = terminal::executor::request_approval(request, run.clock, run.stop);
    }
    // A failed approval request refuses the write, just as a denial does.
    if (!decision) return "Approval request failed: " + decision.error();
    if (*decision == permissions::ApprovalDecision::Deny)
        return "File write denied by user: " + target.string();
    return std::nullopt;
}

}  // namespace

ActionOutcome write_file(const RunContext& run, const types::AgentAction& action, const ActionNotes& notes) {
    if (!action.parameters) return core::fail("Parameters required for WriteFile action");
    auto found = action.parameters->find("path");
    if (found == action.parameters->end() || found->second.empty())
        return core::fail("File path is required for WriteFile action");
    const std::string& path = found->second;
    auto content_it = action.parameters->find("content");
    // Missing content writes an empty file.
    const std::string content = content_it == action.parameters->end() ? "" : content_it->second;
    action_logger()->info("Writing file: {} ({} bytes)", path, content.size());
    notes.run_log(fmt::format("WriteFile: {} ({} bytes)", path, content.size()));
    auto write_failed = [&](const std::string& error) {
        auto message = fmt::format("Failed to write file {}: {}", path, error);
        action_logger()->warn("{}", message);
        return core::fail(message);
    };

    auto workspace = permissions::workspace_folder();
    if (!workspace) return write_failed(workspace.error());
    const fs::path folder = workspace->lexically_normal();
    // Because std::filesystem's `/` replaces the left side when the right side is absolute, an
    // absolute path ignores the workspace. "notes/a.txt" becomes workspace/notes/a.txt, while
    // "../x" normalizes to a path outside it.
    const fs::path target = (folder / permissions::expand_home(path)).lexically_normal();
    // A path ending in a separator normalizes to an empty file name and is refused.
    if (!target.has_filename()) return write_failed("Is a directory");
    const auto destination = destination_of(target, folder);
    // A write inside the workspace and outside any .git folder needs no approval.
    if (!destination.in_workspace || in_git_folder(destination.file, destination.base))
        if (auto refused = approve_write(run, target, destination.file, folder, action,
                                         destination.in_workspace ? "into a .git folder"
                                                                  : "outside the workspace folder"))
            return core::fail(*refused);

    const auto& base = destination.base;
    // Only the part of the path from the base to the parent is opened, creating missing folders on
    // the way.
    auto parent = core::open_folder_beneath(base, destination.file.parent_path().lexically_relative(base), 0777);
    if (!parent)
        return core::fail(fmt::format("Failed to create directories for {}: {}", path, parent.error()));
    if (auto written = core::replace_file_in(*parent, destination.file.filename().string(), content); !written)
        return write_failed(written.error());
    auto message = fmt::format("File written successfully: {} ({} bytes)", path, content.size());
    action_logger()->info("{}", message);
    // The success text names the path as the action gave it, not where the file landed.
    return message;
}

}  // namespace engine::automation_agent_engine
