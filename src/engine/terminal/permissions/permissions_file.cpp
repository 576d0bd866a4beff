#include "engine/terminal/permissions/permissions_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/home_folder.hpp"
#include "core/json_parse.hpp"
#include "core/nofollow_file.hpp"
#include "core/unique_fd.hpp"
#include "core/utf8.hpp"
#include "engine/terminal/permissions/module_log.hpp"
#include "engine/terminal/permissions/policy_trust.hpp"
#include "engine/terminal/permissions/workspace.hpp"

namespace engine::terminal::permissions {
namespace {

using nlohmann::ordered_json;
constexpr const char* kFolder = ".vestrel";
constexpr const char* kFileName = "terminal-permissions.json";

ordered_json nullable(const auto& optional) {
    return optional ? ordered_json(*optional) : ordered_json(nullptr);
}

const nlohmann::json& required(const nlohmann::json& object, const char* key) {
    if (!object.contains(key)) throw std::runtime_error(std::string("missing field `") + key + "`");
    return object.at(key);
}

template <class T>
T typed(const nlohmann::json& value, const char* key) {
    const bool fits = [&] {
        if constexpr (std::is_same_v<T, std::string>)
            return value.is_string();
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return value.is_number_unsigned() && value.get<std::uint64_t>() <= UINT32_MAX;
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return value.is_number_integer();
        else
            return false;
    }();
    if (!fits) throw std::runtime_error(std::string("invalid type for `") + key + "`");
    return value.get<T>();
}

template <class T>
std::optional<T> optional_typed(const nlohmann::json& object, const char* key) {
    if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
    return typed<T>(object.at(key), key);
}

std::vector<std::string> text_list(const nlohmann::json& value, const char* key) {
    if (!value.is_array()) throw std::runtime_error(std::string("invalid type for `") + key + "`");
    std::vector<std::string> texts;
    for (const auto& item : value) texts.push_back(typed<std::string>(item, key));
    return texts;
}

AllowlistEntry entry_from_json(const nlohmann::json& value) {
    if (!value.is_object()) throw std::runtime_error("invalid type for `allowlist`");
    return AllowlistEntry{.pattern = typed<std::string>(required(value, "pattern"), "pattern"),
                          .added_at = typed<std::int64_t>(required(value, "added_at"), "added_at"),
                          .last_used = optional_typed<std::int64_t>(value, "last_used"),
                          .use_count = typed<std::uint32_t>(required(value, "use_count"), "use_count"),
                          .description = optional_typed<std::string>(value, "description")};
}

// Appends the default entries newer than the policy has seen whose pattern
// (ignoring case) its list lacks; the policy has seen them all afterwards.
std::size_t merge_new_default_entries(TerminalPermissions& policy) {
    std::unordered_set<std::string> present;
    for (const auto& entry : policy.allowlist) present.insert(core::utf8::to_lower(entry.pattern));
    std::size_t added = 0;
    for (auto& entry : TerminalPermissions::default_allowlist_since(policy.defaults_version)) {
        if (present.contains(core::utf8::to_lower(entry.pattern))) continue;
        policy.allowlist.push_back(std::move(entry));
        ++added;
    }
    policy.defaults_version = std::max(policy.defaults_version, kDefaultsVersion);
    return added;
}

// Where the policy's commands would start, as spelled.
std::filesystem::path workspace_of(const TerminalPermissions& policy) {
    if (policy.default_cwd) return expand_home(*policy.default_cwd);
    return core::home_folder().value_or("/") / "Vestrel";
}

std::string not_trusted(const std::filesystem::path& path, const std::string& why) {
    return fmt::format("the terminal policy file {} is not trusted: {}", path.string(), why);
}

// Why the file at `path`, as read, is not believed for a policy whose
// workspace is `policy`'s: as loading and saving judge it.
std::optional<std::string> distrust_of(const PolicyFileReading& read, const TerminalPermissions* policy) {
    if (read.distrust || !policy || !read.link_target) return read.distrust;
    return link_into_workspace(*read.link_target, workspace_of(*policy));
}

// The folder the file lies in once its links are followed, and its name
// there; the file need not exist yet.
core::Result<std::pair<std::filesystem::path, std::string>> where_it_lies(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) return core::fail(error.message());
    if (std::filesystem::exists(status)) {
        auto file = std::filesystem::canonical(path, error);
        if (!error) return std::pair{file.parent_path(), file.filename().string()};
    } else {
        auto folder = std::filesystem::canonical(path.parent_path(), error);
        if (!error) return std::pair{std::move(folder), path.filename().string()};
    }
    return core::fail(error.message());
}

// A file that is not believed never widens what runs: every command that is not
// blocked asks, under its blocklist (where it could be read) and the default one.
TerminalPermissions failed_closed(const std::filesystem::path& path, const std::string& why,
                                  const std::optional<TerminalPermissions>& file) {
    auto policy = TerminalPermissions::defaults();
    // Asking is as far as it goes: a file that runs nothing stays so.
    const bool denies = file && file->security_mode == TerminalSecurityMode::Deny;
    policy.security_mode = denies ? TerminalSecurityMode::Deny : TerminalSecurityMode::AskAll;
    if (file) {
        policy.allowlist = file->allowlist;
        policy.default_cwd = file->default_cwd;
        policy.blocklist = file->blocklist;
        for (auto& fragment : TerminalPermissions::default_blocklist())
            if (std::ranges::find(policy.blocklist, fragment) == policy.blocklist.end())
                policy.blocklist.push_back(std::move(fragment));
    }
    policy.distrusted = not_trusted(path, why);
    logger()->warn(
        "{}; no command runs without a question, and nothing is saved over the file until it can be trusted",
        *policy.distrusted);
    return policy;
}

}  // namespace

std::optional<std::filesystem::path> config_path() {
    auto home = core::home_folder();
    if (!home) return std::nullopt;
    return *home / kFolder / kFileName;
}

std::optional<std::string> distrust_now(const TerminalPermissions& policy) {
    const auto path = config_path();
    if (!path) return std::nullopt;
    auto why = distrust_of(read_policy_file(*path), &policy);
    return why ? std::optional(not_trusted(*path, *why)) : std::nullopt;
}

std::string to_file_text(const TerminalPermissions& policy) {
    ordered_json allowlist = ordered_json::array();
    for (const auto& entry : policy.allowlist)
        allowlist.push_back(ordered_json{{"pattern", entry.pattern},
                                         {"added_at", entry.added_at},
                                         {"last_used", nullable(entry.last_used)},
                                         {"use_count", entry.use_count},
                                         {"description", nullable(entry.description)}});
    ordered_json file{{"version", policy.version},
                      {"security_mode", file_text(policy.security_mode)},
                      {"ask_mode", file_text(policy.ask_mode)},
                      {"allowlist", std::move(allowlist)},
                      {"blocklist", policy.blocklist},
                      {"default_cwd", nullable(policy.default_cwd)},
                      {"approved_commands", policy.approved_commands},
                      {"defaults_version", policy.defaults_version}};
    return file.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

core::Result<TerminalPermissions> from_file_text(std::string_view text) {
    try {
        auto parsed = core::json_parse::parse_checked(text);
        if (!parsed) return core::fail(std::move(parsed.error()));
        // A key given twice is refused: which of the two the user meant is unknown.
        if (!parsed->repeated_keys.empty())
            return core::fail("duplicate key \"" + parsed->repeated_keys.front().key + "\"");
        const auto& value = parsed->value;
        if (!value.is_object()) return core::fail("expected an object");
        TerminalPermissions policy;
        policy.version = typed<std::uint32_t>(required(value, "version"), "version");
        auto mode = security_mode_from_file_text(
            typed<std::string>(required(value, "security_mode"), "security_mode"));
        if (!mode) return core::fail("unknown variant of `security_mode`");
        policy.security_mode = *mode;
        auto ask = ask_mode_from_file_text(typed<std::string>(required(value, "ask_mode"), "ask_mode"));
        if (!ask) return core::fail("unknown variant of `ask_mode`");
        policy.ask_mode = *ask;
        const auto& entries = required(value, "allowlist");
        if (!entries.is_array()) return core::fail("invalid type for `allowlist`");
        for (const auto& entry : entries) policy.allowlist.push_back(entry_from_json(entry));
        policy.blocklist = text_list(required(value, "blocklist"), "blocklist");
        policy.default_cwd = optional_typed<std::string>(value, "default_cwd");
        if (value.contains("approved_commands"))
            policy.approved_commands = text_list(value.at("approved_commands"), "approved_commands");
        // A file from before the key existed was written with every default of version 1 in view: one
        // missing from it was removed by its user.
        policy.defaults_version = value.contains("defaults_version")
                                      ? typed<std::uint32_t>(value.at("defaults_version"), "defaults_version")
                                      : 1;
        return policy;
    } catch (const std::exception& error) {
        return core::fail(error.what());
    }
}

core::Result<void> save(const TerminalPermissions& policy) {
    if (policy.distrusted) return core::fail("Not saved: " + *policy.distrusted);
    auto home = core::home_folder();
    if (!home) return core::fail("Failed to write permissions: the home folder is unknown");
    const auto path = *home / kFolder / kFileName;
    // Made when missing; a link there is followed as loading follows it.
    if (::mkdir((*home / kFolder).c_str(), 0700) != 0 && errno != EEXIST)
        return core::fail(fmt::format("Failed to create config directory: {}", std::strerror(errno)));
    if (auto why = distrust_now(policy)) return core::fail("Not saved: " + *why);
    // Written where it is read: through a link loading believes.
    const auto place = where_it_lies(path);
    if (!place) return core::fail("Failed to write permissions: " + place.error());
    const core::UniqueFd folder(
        ::open(place->first.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return core::fail(fmt::format("Failed to write permissions: {}", std::strerror(errno)));
    // ~/.vestrel itself, made by an earlier version, may be open to others: closed to them, the
    // user's own bits as they are.
    struct stat st {};
    if (auto own = core::open_folder_beneath(*home, kFolder, std::nullopt);
        own && ::fstat(own->get(), &st) == 0)
        ::fchmod(own->get(), st.st_mode & 07700);
    auto written = core::replace_file_in(folder, place->second, to_file_text(policy), 0600);
    if (!written) return core::fail("Failed to write permissions: " + written.error());
    logger()->info("Saved terminal permissions to \"{}\"", path.string());
    return {};
}

TerminalPermissions load() {
    const auto path = config_path();
    auto read = path ? read_policy_file(*path) : PolicyFileReading{};
    std::optional<TerminalPermissions> policy;
    if (read.text) {
        auto parsed = from_file_text(*read.text);
        if (parsed)
            policy = std::move(*parsed);
        else if (!read.distrust)
            logger()->warn("Failed to parse terminal permissions: {}", parsed.error());
    }
    if (auto why = distrust_of(read, policy ? &*policy : nullptr)) return failed_closed(*path, *why, policy);
    if (policy) {
        logger()->info("Loaded terminal permissions from \"{}\"", path->string());
        if (auto added = merge_new_default_entries(*policy); added > 0) {
            logger()->info("Added {} new default commands to allowlist", added);
            if (auto saved = save(*policy); !saved)
                logger()->warn("Failed to save updated permissions: {}", saved.error());
        }
        return std::move(*policy);
    }
    logger()->info("Using default terminal permissions");
    return TerminalPermissions::defaults();
}

}  // namespace engine::terminal::permissions
