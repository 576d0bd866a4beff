#include "commands/terminal_commands.hpp"

#include <filesystem>

#include "core/log.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/executor/approvals.hpp"
#include "engine/terminal/executor/confinement.hpp"
#include "engine/terminal/permissions/permissions_store.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace commands::terminal_commands {
namespace {

namespace permissions = engine::terminal::permissions;
using nlohmann::ordered_json;

const std::shared_ptr<spdlog::logger>& logger() {
    static auto log = core::logger_for("Vestrel");
    return log;
}

ordered_json nullable(const std::optional<std::string>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Saves the edited policy while the caller still holds the write guard; a
// change that is not saved stays in effect, and the view says so (vestrel-invoke
// asks the policy after the call, and fails).
core::Result<ordered_json> saved(permissions::PermissionsWriteGuard& policy) {
    if (auto result = permissions::save_change(policy); !result)
        logger()->warn("Failed to save terminal permissions: {}", result.error());
    return nullptr;
}

// A policy whose file is not believed, as judged just now, or does not parse,
// takes no change that could widen what runs (changes that narrow it go
// through narrowed).
core::Result<permissions::PermissionsWriteGuard> editable_policy() {
    auto policy = permissions::get_permissions_mut();
    if (const auto& why = policy->widening_refused())
        return core::fail("The terminal policy cannot be changed: " + *why);
    return policy;
}

// Takes a change that only narrows what runs, whether or not the file is
// believed; `not_found` when it changed nothing.
core::Result<ordered_json> narrowed(const permissions::NarrowingChange& change, const std::string& done,
                                    const std::string& not_found = {}) {
    auto policy = permissions::get_permissions_mut();
    if (!permissions::narrow(policy, change)) return core::fail(not_found);
    logger()->info("{}", done);
    return saved(policy);
}

}  // namespace

core::Result<ordered_json> get_terminal_permissions(const Invocation&) {
    // Before the read guard: the check reads the policy's workspace itself.
    const auto confinement = engine::terminal::executor::kernel_confinement();
    auto policy = permissions::get_permissions();
    ordered_json allowlist = ordered_json::array();
    for (const auto& entry : policy->allowlist)
        allowlist.push_back({{"pattern", entry.pattern}, {"description", nullable(entry.description)}});
    // A file that does not parse leaves every change unsaved until it does; changes given up for
    // the file's values follow.
    const auto unsaved = policy->not_in_file(policy->unsaved ? policy->unsaved : policy->unreadable);
    return ordered_json{{"security_mode", permissions::display_name(policy->security_mode)},
                        {"ask_mode", permissions::display_name(policy->ask_mode)},
                        {"allowlist", std::move(allowlist)},
                        {"blocklist", policy->blocklist},
                        {"default_cwd", nullable(policy->default_cwd)},
                        {"session_allowlist", policy->session_allowlist},
                        {"approved_commands", policy->approved_commands},
                        {"kernel_confinement", confinement.available()},
                        {"kernel_confinement_reason", nullable(confinement.missing)},
                        {"kernel_holds_metadata", confinement.holds_metadata()},
                        {"kernel_metadata_reason", nullable(confinement.view_missing)},
                        {"policy_distrusted_reason", nullable(policy->distrusted)},
                        {"unsaved_change_reason", nullable(unsaved)}};
}

core::Result<ordered_json> set_terminal_security_mode(const Invocation& call) {
    const auto mode = call.arg<std::string>("mode");
    const auto lowered = core::utf8::to_lower(mode);
    auto parsed = permissions::security_mode_from_file_text(lowered);
    if (!parsed || *parsed == permissions::TerminalSecurityMode::AskAll)
        return core::fail("Invalid security mode: " + mode);
    if (*parsed == permissions::TerminalSecurityMode::Deny)
        return narrowed({.kind = permissions::NarrowingChange::Kind::Deny},
                        "Terminal security mode set to: Deny");
    auto policy = TRY(editable_policy());
    policy->security_mode = *parsed;
    logger()->info("Terminal security mode set to: {}", permissions::display_name(*parsed));
    return saved(policy);
}

core::Result<ordered_json> add_terminal_allowlist(const Invocation& call) {
    auto command = call.arg<std::string>("command");
    auto description = call.optional_arg<std::string>("description");
    auto policy = TRY(editable_policy());
    policy->allowlist.push_back(description
                                    ? permissions::AllowlistEntry::with_description(command, *description)
                                    : permissions::AllowlistEntry::make(command));
    logger()->info("Added '{}' to terminal allowlist", command);
    return saved(policy);
}

core::Result<ordered_json> remove_terminal_allowlist(const Invocation& call) {
    const auto command = call.arg<std::string>("command");
    return narrowed({.kind = permissions::NarrowingChange::Kind::Unallow, .text = command},
                    "Removed '" + command + "' from terminal allowlist",
                    "Command '" + command + "' not found in allowlist");
}

core::Result<ordered_json> add_terminal_blocklist(const Invocation& call) {
    const auto pattern = call.arg<std::string>("pattern");
    return narrowed({.kind = permissions::NarrowingChange::Kind::Block, .text = pattern},
                    "Added '" + pattern + "' to terminal blocklist");
}

core::Result<ordered_json> clear_terminal_session(const Invocation&) {
    auto policy = permissions::get_permissions_mut();
    policy->session_allowlist.clear();
    logger()->info("Terminal session allowlist cleared");
    return saved(policy);
}

core::Result<ordered_json> set_terminal_default_cwd(const Invocation& call) {
    auto cwd = call.optional_arg<std::string>("cwd");
    auto policy = TRY(editable_policy());
    if (cwd) {
        const auto checked = cwd->starts_with("~/") ? permissions::expand_home(*cwd) : *cwd;
        std::error_code error;
        if (!std::filesystem::exists(checked, error))
            return core::fail("Directory does not exist: " + checked);
    }
    policy->default_cwd = cwd;
    auto answer = saved(policy);
    logger()->info("Terminal default cwd set to: {}", cwd.value_or("none"));
    return answer;
}

core::Result<ordered_json> respond_terminal_approval(const Invocation& call) {
    const auto request_id = call.arg<std::string>("requestId");
    const auto decision_text = call.arg<std::string>("decision");
    auto decision = TRY(permissions::decision_from_answer(decision_text, call.arg<bool>("allowAlways")));
    const auto taken = engine::terminal::executor::resolve_approval(request_id, decision);
    logger()->info("Terminal approval {} resolved: \"{}\"", request_id, decision_text);
    // The request ended before the answer (its time limit, or it was answered):
    // the page must not report the command as approved.
    if (!taken) return ordered_json{{"ended", true}};
    // Allowed always over a policy file that is not believed, the command runs
    // this once and no entry is kept: the page says why.
    if (taken->not_kept) return ordered_json{{"not_kept", *taken->not_kept}};
    return nullptr;
}

}  // namespace commands::terminal_commands
