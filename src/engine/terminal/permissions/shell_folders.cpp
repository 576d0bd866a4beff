// The folders a line may be in, and bash's folder stack, as ShellValues keeps
// them: `cd`, `cd -`, pushd, popd and dirs, each move as `cd` makes it, where
// a move to a folder that does not exist now may fail and leave the line where
// it was.
#include "engine/terminal/permissions/shell_values.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <utility>

#include "engine/terminal/permissions/word_paths.hpp"

namespace engine::terminal::permissions {
namespace {

// As long as a path may be: no absolute path names a deeper folder.
constexpr std::size_t kMaxPathBytes = PATH_MAX;
// Each `cd` that may fail may double the folders a line may be in; past this
// many the reading does not follow.
constexpr std::size_t kMaxPossibleFolders = 64;

void add_folder(std::vector<std::string>& folders, std::string folder) {
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
}

}  // namespace

std::optional<std::string> ShellValues::folder() const {
    if (folders_.size() != 1 || folder_unknown_) return std::nullopt;
    return folders_.front();
}

void ShellValues::start_in(std::string folder) {
    folders_ = {std::move(folder)};
    folder_unknown_ = false;
}

void ShellValues::assign_previous_folder(const std::optional<std::string>& path) {
    previous_assigned_ = true;
    if (!path) {
        previous_ = PossibleFolders{};
        return;
    }
    // Resolved now: no move comes before `cd -` that does not set OLDPWD anew.
    PossibleFolders named{{}, !path->starts_with('/') && folder_unknown_};
    for (const auto& folder : path->starts_with('/') ? std::vector<std::string>{"/"} : folders_) {
        if (budget_ && !budget_->charge(folder.size() + path->size())) {
            previous_ = PossibleFolders{};
            return;
        }
        add_folder(named.folders, moved_lexically(folder, *path));
    }
    previous_ = std::move(named);
}

ShellValues::PossibleFolders ShellValues::cd_targets(const std::string& path) const {
    const bool searched = !path.starts_with('/') && path != "." && path != ".." && !path.starts_with("./") &&
                          !path.starts_with("../");
    if (!searched) return {{path}, false};
    if (value_unknown("CDPATH")) return {};
    const auto search = variable("CDPATH");
    if (!search || search->empty()) return {{path}, false};
    // Each folder of CDPATH in turn ("" is the current one); the first that
    // holds PATH as a folder wins, and where none does, PATH from here.
    PossibleFolders targets{{}, false};
    std::string_view rest = *search;
    while (true) {
        const auto colon = rest.find(':');
        const auto entry = rest.substr(0, colon);
        std::string candidate = entry.empty() ? path : std::string(entry) + "/" + path;
        if (targets.folders.size() == kMaxPossibleFolders ||
            (budget_ && !budget_->charge_lookup(candidate.size())))
            return {};
        struct stat status {};
        const bool there = candidate.starts_with('/') && candidate.size() <= kMaxPathBytes &&
                           ::stat(candidate.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        add_folder(targets.folders, std::move(candidate));
        if (there) return targets;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    add_folder(targets.folders, path);
    return targets;
}

void ShellValues::enter_previous_folder() {
    if (!previous_) return enter_folder(std::nullopt);
    // One the line set may name no folder: `cd -` then fails as `cd` does.
    if (previous_assigned_) {
        const auto target = *previous_;
        move_to(target, false);
        return;
    }
    set_variable("PWD", std::nullopt);
    pwd_assigned_ = false;
    auto previous = std::exchange(*previous_, PossibleFolders{std::move(folders_), folder_unknown_});
    folders_ = std::move(previous.folders);
    folder_unknown_ = previous.unknown;
}

void ShellValues::enter_folder(const std::optional<std::string>& path) {
    move_to(path ? cd_targets(*path) : PossibleFolders{}, false);
}

bool ShellValues::move_to(const PossibleFolders& targets, bool may_stay) {
    set_variable("PWD", std::nullopt);
    pwd_assigned_ = false;
    previous_assigned_ = false;
    std::vector<std::string> next;
    bool next_unknown = targets.unknown;
    // Where the move fails the shell stays where it was, and "cd -" may go back there.
    bool may_fail = may_stay || targets.unknown;
    bool stays_anywhere = may_fail;  // in whichever folder it is
    for (const auto& path : targets.folders) {
        const bool absolute = path.starts_with('/');
        next_unknown = next_unknown || (!absolute && folder_unknown_);
        for (const auto& folder : absolute ? std::vector<std::string>{"/"} : folders_) {
            if (budget_ && !budget_->charge_lookup(folder.size() + path.size())) {
                folder_unknown_ = true;
                return true;
            }
            auto moved = moved_lexically(folder, path);
            // Asked of the kernel directly: a path object would split every candidate into its parts.
            struct stat status {};
            if (moved.size() > kMaxPathBytes || ::stat(moved.c_str(), &status) != 0 ||
                !S_ISDIR(status.st_mode)) {
                may_fail = true;
                if (absolute)
                    stays_anywhere = true;
                else
                    add_folder(next, folder);
                if (moved.size() > kMaxPathBytes) continue;
            }
            add_folder(next, std::move(moved));
        }
    }
    if (stays_anywhere) {
        for (const auto& folder : folders_) add_folder(next, folder);
        next_unknown = next_unknown || folder_unknown_;
    }
    bound_possible(next, next_unknown);
    // "cd -" goes back to where the line was before, or, where this move may have failed, where it was before
    // that too.
    PossibleFolders before{std::exchange(folders_, std::move(next)),
                           std::exchange(folder_unknown_, next_unknown)};
    if (may_fail) may_also_be(before, previous_.value_or(PossibleFolders{}));
    previous_ = std::move(before);
    return may_fail;
}

void ShellValues::bound_possible(std::vector<std::string>& folders, bool& unknown) const {
    if (folders.size() <= kMaxPossibleFolders) return;
    if (budget_)
        budget_->cut_short("more folders than the reading follows after changes of folder that may fail");
    folders.clear();
    unknown = true;
}

void ShellValues::may_also_be(PossibleFolders& folders, const PossibleFolders& other) {
    for (const auto& folder : other.folders) add_folder(folders.folders, folder);
    folders.unknown = folders.unknown || other.unknown;
    if (folders.folders.size() > kMaxPossibleFolders) {
        folders.folders.resize(kMaxPossibleFolders);
        folders.unknown = true;
    }
}

void ShellValues::folders_may_instead_be(const ShellValues& other) {
    for (const auto& folder : other.folders_) add_folder(folders_, folder);
    folder_unknown_ = folder_unknown_ || other.folder_unknown_;
    bound_possible(folders_, folder_unknown_);
    // Where either has no folder before, "cd -" may lead anywhere.
    if (previous_ || other.previous_) {
        PossibleFolders before = previous_.value_or(PossibleFolders{});
        may_also_be(before, other.previous_.value_or(PossibleFolders{}));
        previous_ = std::move(before);
    }
    if (stack_known_ && other.stack_known_ && stack_ == other.stack_) return;
    stack_may_hold(PossibleFolders{{}, false});
    for (const auto& entry : other.stack_) stack_may_hold(entry);
}

void ShellValues::push_folder(const std::optional<std::string>& path, bool stay) {
    if (!stack_paid()) return;
    if (stay) {
        PossibleFolders written = path && *path != "-" ? PossibleFolders{{*path}, false} : PossibleFolders{};
        if (stack_known_)
            stack_.insert(stack_.begin(), std::move(written));
        else
            stack_may_hold(written);
        return;
    }
    auto left = here();
    // `pushd -` goes where `cd -` goes.
    const auto target = path == "-" ? previous_.value_or(PossibleFolders{})
                        : path      ? cd_targets(*path)
                                    : PossibleFolders{};
    // Only a move that happened pushes the folder it left.
    if (move_to(target, false) || !stack_known_)
        stack_may_hold(left);
    else
        stack_.insert(stack_.begin(), std::move(left));
}

void ShellValues::swap_folders() {
    if (!stack_paid()) return;
    if (stack_known_ && stack_.empty()) return;  // "no other directory"
    auto left = here();
    if (!stack_known_) {
        move_to(stack_.front(), true);
        return stack_may_hold(left);
    }
    // bash puts the folder it leaves in the entry's place before it moves, whether or not the move succeeds.
    move_to(std::exchange(stack_.front(), std::move(left)), false);
}

void ShellValues::rotate_folders(std::size_t n, bool from_end, bool stay) {
    if (!stack_paid()) return;
    if (!stack_known_) {
        if (!stay) move_to(stack_.front(), true);
        return stack_may_hold(here());
    }
    if (n > stack_.size()) return;  // out of range: nothing happens
    const std::size_t turns = from_end ? stack_.size() - n : n;
    if (turns == 0) return;
    // Entries 0 .. k as `dirs` shows them, turned until entry `turns` comes first.
    std::vector<PossibleFolders> entries{here()};
    std::ranges::move(stack_, std::back_inserter(entries));
    std::ranges::rotate(entries, entries.begin() + static_cast<std::ptrdiff_t>(turns));
    auto target = std::move(entries.front());
    stack_.assign(std::make_move_iterator(entries.begin() + 1), std::make_move_iterator(entries.end()));
    if (!stay) move_to(target, false);
}

void ShellValues::pop_folder(std::size_t n, bool from_end, bool stay) {
    if (!stack_paid()) return;
    if (!stack_known_) {
        // Entry 0 may be the one that leaves, unless counted from the front past it.
        if (!stay && (from_end || n == 0)) move_to(stack_.front(), true);
        return;
    }
    const std::size_t size = stack_.size();
    if (n > size || (size == 0 && n == 0)) return;  // out of range, or an empty stack: nothing happens
    const bool first = from_end ? n == size : n == 0;
    if (!first) {
        // Entry N, counted from the front (entry 1 is stack_[0]) or from the last entry.
        stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(from_end ? size - n - 1 : n - 1));
        return;
    }
    if (stay) {
        stack_.erase(stack_.begin());
        return;
    }
    // A move that fails leaves the stack as it was; one that may fail leaves it either way.
    if (move_to(stack_.front(), false))
        stack_may_hold({{}, false});
    else
        stack_.erase(stack_.begin());
}

void ShellValues::move_anywhere_on_stack() {
    auto left = here();
    forget_folder_stack();
    move_to(stack_.front(), true);
    stack_may_hold(left);
}

void ShellValues::clear_folder_stack() {
    stack_.clear();
    stack_known_ = true;
}

void ShellValues::take_folders_of(const ShellValues& other) {
    folders_ = other.folders_;
    folder_unknown_ = other.folder_unknown_;
    previous_ = other.previous_;
    previous_assigned_ = other.previous_assigned_;
    stack_ = other.stack_;
    stack_known_ = other.stack_known_;
    if (other.pwd_assigned_) return;
    pwd_assigned_ = false;
    set_variable("PWD", std::nullopt);
}

void ShellValues::forget_folder_stack() { stack_may_hold(PossibleFolders{}); }

void ShellValues::stack_may_hold(const PossibleFolders& entry) {
    if (stack_known_) {
        const auto known = std::exchange(stack_, {PossibleFolders{{}, false}});
        stack_known_ = false;
        for (const auto& held : known) stack_may_hold(held);
    }
    auto& all = stack_.front();
    all.unknown = all.unknown || entry.unknown;
    for (const auto& folder : entry.folders) {
        if (all.folders.size() == kMaxPossibleFolders) {
            all.unknown = true;
            break;
        }
        add_folder(all.folders, folder);
    }
}

bool ShellValues::stack_paid() {
    if (!budget_) return true;
    std::size_t bytes = 0;
    for (const auto& entry : stack_)
        for (const auto& folder : entry.folders) bytes += folder.size() + 1;
    if (budget_->charge(bytes)) return true;
    forget_folder_stack();
    return false;
}

std::size_t ShellValues::folder_bytes() const {
    std::size_t bytes = 0;
    for (const auto& folder : folders_) bytes += folder.size();
    if (previous_)
        for (const auto& folder : previous_->folders) bytes += folder.size();
    for (const auto& entry : stack_)
        for (const auto& folder : entry.folders) bytes += folder.size();
    return bytes;
}

bool ShellValues::same_folders(const ShellValues& other) const {
    return folders_ == other.folders_ && folder_unknown_ == other.folder_unknown_ &&
           previous_ == other.previous_ && stack_ == other.stack_ && stack_known_ == other.stack_known_;
}

}  // namespace engine::terminal::permissions
