#include "engine/terminal/permissions/git_configuration_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/unique_fd.hpp"
#include "core/utf8.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

// The first line of a small file git reads to find a folder ("gitdir: ...",
// "commondir"), read only when it is a regular file: opened without waiting,
// so a FIFO there holds nothing up.
std::optional<std::string> first_line(const fs::path& file) {
    const core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    std::array<char, 4096> buffer{};
    const auto got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got <= 0) return std::nullopt;
    std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    text = text.substr(0, text.find('\n'));
    if (text.ends_with('\r')) text.remove_suffix(1);
    return std::string(text);
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Where a git folder keeps what its work trees share: "commondir" names it in
// a linked work tree's git folder.
fs::path common_folder(const fs::path& git_folder) {
    const auto common = first_line(git_folder / "commondir");
    return common && !common->empty() ? (git_folder / *common).lexically_normal() : git_folder;
}

// As git tells a git folder: a HEAD of its own, objects and refs where its work trees share them.
bool is_git_folder(const fs::path& folder) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(folder / "HEAD", error))) return false;
    const auto common = common_folder(folder);
    return is_folder(common / "objects") && is_folder(common / "refs");
}

// The git folder git finds from `folder` up, and the folder holding the
// ".git" it found it by: a ".git" folder, the one a ".git" file names
// ("gitdir: PATH", relative to that file's folder), or the folder itself when
// it is a bare repository (held by no ".git"); none outside a repository.
struct Discovered {
    fs::path git_folder;
    std::optional<fs::path> found_in;
};
std::optional<Discovered> discovered_git_folder(fs::path folder) {
    for (folder = folder.lexically_normal();; folder = folder.parent_path()) {
        const auto dot_git = folder / ".git";
        std::error_code error;
        const auto status = fs::status(dot_git, error);
        if (fs::is_directory(status) && is_git_folder(dot_git)) return Discovered{dot_git, folder};
        if (fs::is_regular_file(status))
            if (const auto line = first_line(dot_git); line && line->starts_with("gitdir: "))
                return Discovered{(folder / line->substr(8)).lexically_normal(), folder};
        if (is_git_folder(folder)) return Discovered{folder};
        if (!folder.has_relative_path()) return std::nullopt;
    }
}

bool is_true(const std::optional<std::string>& value) {
    constexpr std::array<std::string_view, 4> kTrue = {"1", "true", "yes", "on"};
    return value && std::ranges::find(kTrue, core::utf8::to_lower(*value)) != kTrue.end();
}

// The files git reads for the system's and the user's configuration, as its environment chooses them.
std::vector<fs::path> outer_files(const std::vector<std::string>& environment) {
    const auto value = [&](std::string_view name) { return environment_value(environment, name); };
    std::vector<fs::path> files;
    if (!is_true(value("GIT_CONFIG_NOSYSTEM")))
        files.emplace_back(value("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig"));
    if (const auto global = value("GIT_CONFIG_GLOBAL")) {
        files.emplace_back(*global);
    } else {
        const auto home = value("HOME");
        if (const auto xdg = value("XDG_CONFIG_HOME"); xdg && !xdg->empty())
            files.push_back(fs::path(*xdg) / "git" / "config");
        else if (home)
            files.push_back(fs::path(*home) / ".config" / "git" / "config");
        if (home) files.push_back(fs::path(*home) / ".gitconfig");
    }
    // `git config` reads the file GIT_CONFIG names.
    if (const auto named = value("GIT_CONFIG")) files.emplace_back(*named);
    std::erase(files, fs::path());
    return files;
}

// Where the -C options lead from `folder`, and the git folder --git-dir,
// --bare or GIT_DIR name (relative to there).
struct Start {
    fs::path folder;
    std::optional<fs::path> named_git_folder;
};
Start start_of(fs::path folder, const std::vector<std::string>& options,
               const std::vector<std::string>& environment) {
    std::optional<fs::path> named = environment_value(environment, "GIT_DIR");
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (option == "-C" && i + 1 < options.size())
            folder /= options[++i];
        else if (option == "--git-dir" && i + 1 < options.size())
            named = options[++i];
        else if (option.starts_with("--git-dir="))
            named = option.substr(10);
        else if (option == "--bare" && !named)
            named = folder;
    }
    folder = folder.lexically_normal();
    if (named) named = (folder / *named).lexically_normal();
    return {folder, named};
}

// The repository's own files: those of the git folder git takes.
std::vector<fs::path> repository_files(const RepositoryPlace& place, const std::vector<std::string>& environment) {
    if (!place.git_folder) return {};
    const auto common_named = environment_value(environment, "GIT_COMMON_DIR");
    const auto common =
        common_named ? (place.start / *common_named).lexically_normal() : common_folder(*place.git_folder);
    return {common / "config", *place.git_folder / "config.worktree"};
}

// Reading it gives nothing at once.
bool is_null_device(const struct stat& status) {
    return S_ISCHR(status.st_mode) && major(status.st_rdev) == 1 && minor(status.st_rdev) == 3;
}

}  // namespace

std::optional<std::string> environment_value(const std::vector<std::string>& environment,
                                             std::string_view name) {
    for (const auto& entry : environment)
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::nullopt;
}

RepositoryPlace repository_place(const fs::path& folder, const std::vector<std::string>& repository_options,
                                 const std::vector<std::string>& environment) {
    const auto start = start_of(folder, repository_options, environment);
    if (start.named_git_folder) return {start.folder, std::nullopt, start.named_git_folder};
    const auto found = discovered_git_folder(start.folder);
    if (!found) return {start.folder, std::nullopt, std::nullopt};
    return {start.folder, found->found_in, found->git_folder};
}

std::optional<std::string> unreadable_configuration(const fs::path& folder, const RepositoryPlace& place,
                                                    const std::vector<std::string>& environment) {
    auto files = outer_files(environment);
    std::ranges::move(repository_files(place, environment), std::back_inserter(files));
    for (const auto& file : files) {
        const auto path = (folder / file).lexically_normal();
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) {
            // Missing, or not the user's to read: git passes over it too.
            if (errno == ENOENT || errno == ENOTDIR || errno == EACCES) continue;
            return path.string() + " cannot be looked at (" + std::strerror(errno) + ")";
        }
        if (!S_ISREG(status.st_mode) && !is_null_device(status))
            return path.string() + " is not a regular file";
    }
    return std::nullopt;
}

}  // namespace engine::terminal::permissions
