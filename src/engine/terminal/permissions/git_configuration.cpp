#include "engine/terminal/permissions/git_configuration.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/process.hpp"

namespace engine::terminal::permissions {
namespace {

constexpr std::array<GitSetting, 4> kSwitchedOff = {{
    {"core.hooksPath", "/dev/null"},
    {"core.fsmonitor", "false"},
    {"core.editor", "true"},
    {"sequence.editor", "true"},
}};

constexpr std::array<std::string_view, 35> kKeysThatAsk = {
    "alias.*",
    "hook.*",  // newer git runs hooks named in configuration, whatever core.hooksPath says
    "core.worktree",  // not a program, but where git checks out and cleans
    "core.sshcommand",
    "core.gitproxy",
    "core.askpass",
    "core.alternaterefscommand",
    "diff.external",
    "diff.*.command",
    "diff.*.textconv",
    "filter.*.clean",
    "filter.*.smudge",
    "filter.*.process",
    "merge.*.driver",
    "credential.helper",
    "credential.*.helper",
    "remote.*.uploadpack",
    "remote.*.receivepack",
    "protocol.allow",
    "protocol.*.allow",
    "gpg.program",
    "gpg.*.program",
    "gpg.ssh.defaultkeycommand",
    "difftool.*.cmd",
    "mergetool.*.cmd",
    "trailer.*.cmd",
    "trailer.*.command",
    "sendemail.sendmailcmd",
    "sendemail.smtpserver",
    "sendemail.tocmd",
    "sendemail.cccmd",
    "imap.tunnel",
    "browser.*.cmd",
    "man.*.cmd",
    "submodule.*.update",
};

constexpr std::chrono::seconds kReadLimit{10};

}  // namespace

std::span<const GitSetting> git_settings_switched_off() { return kSwitchedOff; }
std::span<const std::string_view> repository_keys_that_ask() { return kKeysThatAsk; }

std::map<std::string, std::string> git_environment(const std::map<std::string, std::string>& environment) {
    std::map<std::string, std::string> added{{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_PAGER", "cat"}};
    std::size_t count = 0;
    if (auto found = environment.find("GIT_CONFIG_COUNT"); found != environment.end()) {
        const auto& text = found->second;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (error != std::errc{} || end != text.data() + text.size()) count = 0;
    }
    for (const auto& [key, value] : kSwitchedOff) {
        added["GIT_CONFIG_KEY_" + std::to_string(count)] = std::string(key);
        added["GIT_CONFIG_VALUE_" + std::to_string(count)] = std::string(value);
        ++count;
    }
    added["GIT_CONFIG_COUNT"] = std::to_string(count);
    return added;
}

bool key_asks(std::string_view key) {
    return std::ranges::any_of(kKeysThatAsk, [&](std::string_view pattern) {
        const auto star = pattern.find('*');
        if (star == std::string_view::npos) return key == pattern;
        const auto head = pattern.substr(0, star), tail = pattern.substr(star + 1);
        return key.size() > head.size() + tail.size() && key.starts_with(head) && key.ends_with(tail);
    });
}

core::Result<std::optional<std::string>> repository_key_that_asks(
    const std::string& git, const std::filesystem::path& folder, const std::vector<std::string>& repository_options,
    const std::vector<std::string>& environment) {
    std::vector<std::string> argv{git};
    argv.insert(argv.end(), repository_options.begin(), repository_options.end());
    argv.insert(argv.end(), {"config", "--list", "--show-scope", "--includes", "-z"});
    core::process::Options options{.working_dir = folder.string(), .timeout = kReadLimit};
    for (const auto& entry : environment)
        if (auto eq = entry.find('='); eq != std::string::npos)
            options.extra_env[entry.substr(0, eq)] = entry.substr(eq + 1);
    auto output = core::process::run(argv, options);
    if (!output) return core::fail(output.error());
    if (!output->success()) return core::fail("git config ended with an error");

    // Records of "scope\0key\nvalue\0", or "scope\0key\0" for a key without a value.
    std::string_view text = output->stdout_text;
    while (!text.empty()) {
        const auto scope_end = text.find('\0');
        if (scope_end == std::string_view::npos) break;
        const auto scope = text.substr(0, scope_end);
        text.remove_prefix(scope_end + 1);
        const auto record_end = text.find('\0');
        const auto record = text.substr(0, record_end);
        text.remove_prefix(record_end == std::string_view::npos ? text.size() : record_end + 1);
        const auto key = record.substr(0, record.find('\n'));
        if ((scope == "local" || scope == "worktree") && key_asks(key)) return std::optional(std::string(key));
    }
    return std::optional<std::string>();
}

}  // namespace engine::terminal::permissions
