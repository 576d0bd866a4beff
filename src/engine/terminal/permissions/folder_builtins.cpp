#include "engine/terminal/permissions/folder_builtins.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace engine::terminal::permissions {
namespace {

// A count of pushd, popd or dirs: entry N, counted from the last entry for "-N".
struct StackCount {
    std::int64_t n = 0;
    bool from_end = false;
};

// "+N" or "-N" with N as bash's legal_number reads it (white space before it,
// blanks after it, a sign of its own); none for a word it takes for no number.
std::optional<StackCount> stack_count(std::string_view word) {
    if (!word.starts_with('+') && !word.starts_with('-')) return std::nullopt;
    const bool from_end = word.starts_with('-');
    word.remove_prefix(1);
    word.remove_prefix(std::min(word.size(), word.find_first_not_of(" \t\n\v\f\r")));
    word.remove_suffix(word.size() - std::min(word.size(), word.find_last_not_of(" \t") + 1));
    const bool negative = word.starts_with('-');
    if (negative || word.starts_with('+')) word.remove_prefix(1);
    constexpr std::size_t kMaxDigits = 18;
    if (word.empty() || word.size() > kMaxDigits || !std::ranges::all_of(word, [](char c) {
            return c >= '0' && c <= '9';
        }))
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : word) n = n * 10 + (c - '0');
    return StackCount{negative ? -n : n, from_end};
}

void follow_cd(std::span<const ShellWord> args, ShellValues& values) {
    const ShellWord* target = nullptr;
    for (const auto& word : args) {
        if (!word.quoted && word.value == "--") continue;
        if (!word.quoted && word.value.size() > 1 && word.value.starts_with('-')) continue;
        target = &word;
        break;
    }
    std::optional<std::string> path = values.home();
    if (target) path = values.literal_value_of(*target);
    if (path == "-")
        values.enter_previous_folder();
    else
        values.enter_folder(path);
}

// -n, "--" (the folder after it), a count (which wins over a folder), "-" or a folder.
void follow_pushd(std::span<const ShellWord> args, ShellValues& values) {
    if (args.empty()) return values.swap_folders();
    bool stay = false;
    std::optional<StackCount> count;
    std::optional<std::optional<std::string>> folder;
    for (std::size_t i = 0; i < args.size() && !folder; ++i) {
        const auto word = values.literal_value_of(args[i]);
        if (!word) return values.move_anywhere_on_stack();
        if (*word == "-n") {
            stay = true;
        } else if (*word == "--") {
            if (i + 1 == args.size()) break;
            folder = values.literal_value_of(args[i + 1]);
            if (!*folder) return values.move_anywhere_on_stack();
        } else if (*word == "-" || !(word->starts_with('-') || word->starts_with('+'))) {
            folder = word;
        } else if (const auto read = stack_count(*word)) {
            count = read;
        } else {
            return;
        }
    }
    // A count out of the stack's range fails; a negative one always is.
    if (count && count->n >= 0)
        values.rotate_folders(static_cast<std::size_t>(count->n), count->from_end, stay);
    else if (!count && folder)
        values.push_folder(*folder, stay);
}

// -n, "--" (nothing read after it), a count; "+0" when none is given.
void follow_popd(std::span<const ShellWord> args, ShellValues& values) {
    bool stay = false;
    StackCount count;
    for (const auto& arg : args) {
        const auto word = values.literal_value_of(arg);
        if (!word) return values.move_anywhere_on_stack();
        if (*word == "-n") {
            stay = true;
        } else if (*word == "--" || word->empty()) {
            break;
        } else if (const auto read = stack_count(*word)) {
            count = *read;
        } else {
            return;
        }
    }
    if (count.n >= 0) values.pop_folder(static_cast<std::size_t>(count.n), count.from_end, stay);
}

// -c empties the stack, unless another word is one dirs does not take.
void follow_dirs(std::span<const ShellWord> args, ShellValues& values) {
    bool clears = false;
    for (const auto& arg : args) {
        const auto word = values.literal_value_of(arg);
        if (!word) return values.forget_folder_stack();
        if (*word == "--") break;
        clears = clears || *word == "-c";
        if (*word != "-c" && *word != "-l" && *word != "-p" && *word != "-v" && !stack_count(*word)) return;
    }
    if (clears) values.clear_folder_stack();
}

using Follow = void (*)(std::span<const ShellWord>, ShellValues&);
constexpr std::array<std::pair<std::string_view, Follow>, 4> kFolderBuiltins = {{
    {"cd", follow_cd},
    {"pushd", follow_pushd},
    {"popd", follow_popd},
    {"dirs", follow_dirs},
}};

const Follow* follower_of(std::string_view builtin) {
    const auto found = std::ranges::find(kFolderBuiltins, builtin, &std::pair<std::string_view, Follow>::first);
    return found == kFolderBuiltins.end() ? nullptr : &found->second;
}

}  // namespace

bool is_folder_builtin(std::string_view builtin) { return follower_of(builtin) != nullptr; }

bool follow_folder_builtin(std::string_view builtin, std::span<const ShellWord> args, ShellValues& values) {
    const auto follow = follower_of(builtin);
    if (follow) (*follow)(args, values);
    return follow != nullptr;
}

}  // namespace engine::terminal::permissions
