#pragma once
// Programs that write, move, delete, create or extract files, and which of
// their arguments name what they change, kept as data beside the policy. The
// gate asks when one of those paths lies outside the workspace folder.
//
//   changed_paths("cp", {"-r", "src", "~/dest"})  // -> {paths: ["~/dest"]}
//   changed_paths("tar", {"-xf", "a.tar"})        // -> {paths: ["."]} (extracts into the folder)

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

enum class ChangedOperands {
    None,
    All,
    First,        // zip's archive
    AllButFirst,  // git clone: not the repository it copies
    Last,         // the destination, unless an option named it; with one operand, `implicit`
    StartPoints,  // find's: the operands before its expression
};

// Option lists are words separated by blanks. Short options also match as a
// letter of a cluster ("-x" in "-xzf"); long ones also by an abbreviation; a
// word ending in "=" is an operand prefix (dd's "of="); a word ending in "/"
// matches the option when its value holds a "/"; a word ending in "?" takes a
// value only attached with "=" ("--one-top-level=DIR").
struct PathChangingForm {
    std::string_view program;
    std::string_view subcommand = {};  // the first operands ("clone", "worktree add"); "|" between alternatives
    ChangedOperands operands = ChangedOperands::None;
    std::string_view path_options = {};  // options whose value is a changed path
    std::string_view when = {};          // the form applies only with one of these
    std::string_view unless = {};        // and never with one of these
    std::string_view all_with = {};      // with one of these, every operand is changed too
    std::string_view implicit = {};      // the changed path when the form names none
    std::string_view relative_to = {};   // options whose value is the folder operands are in
    std::string_view escapes = {};       // options that let it write anywhere: always ask
    bool remote_operands = false;        // "host:path" operands change another machine: ask
    bool brings_files = false;           // copies, moves, extracts, links or checks out files it did not make
    // What it brings in is only what its sources hold: the operands that are
    // not where it writes (a copy or a move), unless one of these makes it
    // make links instead.
    bool copies_sources = false;
    std::string_view links_with = {};
    bool place_only = false;             // the paths say where it works: judged, but not written by this form
    // It writes beneath the paths under names its input gives, and follows a
    // link it meets there (an archive member "dir/file" where "dir" is a link).
    bool writes_through_links = false;
};

// Options that take a value, so the word after them is no operand.
struct ValueOptions {
    std::string_view program;
    std::string_view options;
    bool old_style_first_word = false;  // "tar xzf a.tar": a first word without "-" is a cluster
    // It reads options only before its first operand, and after it only
    // these ("unzip a.zip m -d dir -l": "-l" names a member).
    bool options_first = false;
    std::string_view options_after_operands = {};
};

std::span<const PathChangingForm> path_changing_forms();
std::span<const ValueOptions> value_options();

bool changes_paths(std::string_view program);

struct ChangedPath {
    WordValue path;
    std::optional<std::string> base;  // the folder a relative path is in, when an option named one
    bool written = true;              // not only a place the program works in
    bool writes_through_links = false;
    // git checking files out into its work tree, which it never does through a link there.
    bool git_work_tree = false;
};

struct PathChanges {
    std::vector<ChangedPath> paths;
    std::optional<std::string> asks;  // a form that lets the program write anywhere
    bool brings_files = false;
    // When all it brings in are copies of these sources, the sources.
    std::optional<std::vector<WordValue>> copied_from;
};

PathChanges changed_paths(std::string_view program, const std::vector<WordValue>& arguments);

}  // namespace engine::terminal::permissions
