/*
 * Resolves an absolute path as the kernel would, one part at a time, from an open descriptor of
 * the folder reached so far. The parts still to take sit on a stack of views into the input and
 * into the text of each link read. Each link pushes its target's parts on top, so they are taken
 * before the rest. `walk` leaves the deepest existing folder and any final non-folder part in the
 * object, and `user_may_change` then checks access against them.
 */
#include "engine/terminal/executor/walked_path.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace engine::terminal::executor {
namespace {

// As the kernel's limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

// Returns an invalid descriptor on failure, which every caller tests through the handle's boolean
// conversion.
core::UniqueFd open_folder(int at, const std::string& name) {
    return core::UniqueFd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Adds the parts of `path` to `rest` last first, so that the first is taken next.
void push_parts(std::string_view path, std::vector<std::string_view>& rest) {
    // Empty parts from doubled or trailing slashes are skipped. For example, "a//b/" pushes "b"
    // then "a", so "a" is taken first.
    for (std::size_t end = path.size(); end > 0;) {
        const auto slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        if (start < end) rest.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        end = slash;
    }
}

// readlinkat does not add a NUL. A result that fills the whole PATH_MAX buffer may be cut short,
// so it is refused.
std::optional<std::string> read_link(int folder, const std::string& name) {
    std::string target(PATH_MAX, '\0');
    const auto size = ::readlinkat(folder, name.c_str(), target.data(), target.size());
    if (size < 0 || static_cast<std::size_t>(size) == target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(size));
    return target;
}

// "/a/b" becomes "/a", and "/a" becomes "" (the root, spelled "/" only at the end). At the root,
// ".." stays at the root.
void drop_last_part(std::string& path) {
    const auto slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
}

}  // namespace

std::optional<WalkedPath> WalkedPath::walk(std::string_view absolute) {
    if (!absolute.starts_with('/')) return std::nullopt;
    WalkedPath walked;
    walked.folder_ = open_folder(AT_FDCWD, "/");
    if (!walked.folder_) return std::nullopt;
    std::vector<std::string_view> rest;
    // The views in `rest` point into these strings. A deque's emplace_back does not move the
    // existing elements, so earlier views stay valid.
    std::deque<std::string> link_targets;  // what the parts taken from links point into
    push_parts(absolute, rest);
    // Once set, no more lookups are made: later parts are appended as written, and ".." only trims
    // the text.
    bool missing = false;  // a part did not exist: the rest is kept as written
    int links = 0;
    while (!rest.empty()) {
        const std::string part(rest.back());
        rest.pop_back();
        // The check comes before the "." and ".." cases, so even "/file/." fails.
        if (!walked.file_.empty()) return std::nullopt;  // a part below a file
        if (part == ".") continue;
        if (part == "..") {
            drop_last_part(walked.physical_);
            // ".." is opened from the folder actually reached, so after a link it leads to the
            // parent of the link's target, not of the link.
            if (!missing && !(walked.folder_ = open_folder(walked.folder_.get(), part))) return std::nullopt;
            continue;
        }
        struct stat st {};
        if (missing || ::fstatat(walked.folder_.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only ENOENT counts as missing; EACCES, ENOTDIR or any other error fails the whole
            // walk.
            if (!missing && errno != ENOENT) return std::nullopt;
            missing = true;
            walked.physical_ += '/' + part;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            auto target = read_link(walked.folder_.get(), part);
            // The count covers every link in the walk, so a loop ends in failure after 40 links.
            if (!target || ++links > kMaxLinks) return std::nullopt;
            // An absolute target restarts from the root. A relative one resolves from the link's
            // own folder, which `folder_` still holds.
            if (target->starts_with('/')) {
                walked.physical_.clear();
                if (!(walked.folder_ = open_folder(AT_FDCWD, "/"))) return std::nullopt;
            }
            push_parts(link_targets.emplace_back(std::move(*target)), rest);
            continue;
        }
        walked.physical_ += '/' + part;
        // A non-folder part stays inside `folder_`, its containing folder, under the name `file_`.
        if (!S_ISDIR(st.st_mode))
            walked.file_ = part;
        else if (!(walked.folder_ = open_folder(walked.folder_.get(), part)))
            return std::nullopt;
    }
    walked.exists_ = !missing;
    if (walked.physical_.empty()) walked.physical_ = "/";
    return walked;
}

bool WalkedPath::user_may_change() const {
    // A flags value of 0 checks with the real user and group IDs. With no `file_`, the folder
    // itself (".") is checked for read and write.
    if (exists_) return ::faccessat(folder_.get(), file_.empty() ? "." : file_.c_str(), R_OK | W_OK, 0) == 0;
    // A missing path needs write and search permission on the deepest existing folder, where the
    // first missing part would be created.
    return ::faccessat(folder_.get(), ".", W_OK | X_OK, 0) == 0;
}

}  // namespace engine::terminal::executor
