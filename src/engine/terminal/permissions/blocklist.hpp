#pragma once
// Blocklist fragments refuse a command line in two ways, and either is enough.
// As text: the lower-cased fragment occurs in the lower-cased line, or in the
// value of one of its words (the text given to "python3 -c" or "perl -e", with
// the shell's quoting removed); a fragment with "*" matches when its pieces
// occur in that order; a fragment that is shell syntax rather than a command
// line (":(){ :|:& };:") matches whatever the blanks around its operators. As
// words: the fragment read as a command line, its program matches a simple
// command's program (by name; "mkfs" also covers "mkfs.ext4" and the makers'
// other names, "mke2fs", "mkdosfs", ...) after seeing through wrappers ("env",
// "sudo", "nice", "timeout", "xargs", "flock", ...; see command_wrappers.hpp),
// its options are a subset of the command's in any order and spelling ("-rf",
// "-f -r", "--recursive --force"), its operands occur among the command's after
// resolving "~", known variables and "..", chmod modes compare by the bits they
// grant ("777", "0777", "a+rwx"), chown owners by the account they name ("0",
// "0:0", "root:root"), an operand "*" stands for any words, "if=" covers any
// word that starts so, a command's operand that is a file-name pattern covers
// what it could name ("/?*" covers "/*"; no file is looked at), and a
// redirection covers writes to any target that starts with it. Words are read
// as the shell spells them statically: brace expansions, $'...' with its
// escapes and $"..." as its text, "${NAME:-word}" with its word as bash
// expands it, "${NAME:?}", "${NAME%/}", "${NAME:0}" and the other forms
// shell_values.hpp knows (where the line computed NAME, each case of the form
// counts as an operand), variables assigned earlier on the line ("d=/; rm -rf
// $d"), unquoted values split by IFS ("a='-rf /'; rm $a"), namerefs, "$PWD",
// and relative operands and redirection targets also as the paths they name in
// the folder a `cd` of the line moved to ("cd / && rm -rf ."; "cd" alone: the
// home folder; "cd NAME" through CDPATH) or the line starts in ("cd -": the
// folder before, or the OLDPWD the line set), or where pushd and popd
// lead, as bash keeps its folder stack (folder_builtins.hpp); where a move may
// fail (its folder is unknown or missing now), in the folder before it too.
// What a command changes inside a shell of its own that bash runs it in (a
// subshell, a pipeline's element, "&", a substitution's body) holds there
// only (separate_shells.hpp). What the line computes as it runs (command
// output, decoded text, what a function does where it is called)
// is not known, and neither is a value larger than the reading keeps (a
// multiple of the line's length in all) or a folder deeper than a path may
// name. A wrapper named in the fragment ("sudo rm -rf") must be among the
// command's. Fragments joined by "|" match commands of one pipeline in that
// order. The command lines
// shells, wrappers, su and its twins and trap are given as text ("bash -c '...'
// a b" with "$0", "$1" set, "script -c '...'", "sg root '...'"), each from where
// the line starts it with what a new shell sees there (the command's prefix
// and env's assignments too), the text the line gives a shell on its standard
// input (a here-string, a here-document, what echo or printf pipe straight
// into it), eval's words joined (read where eval runs them, so what
// they change holds for the rest of the line), and the bodies of
// substitutions wherever they stand are read too, however deep. All of the
// reading is paid from the line's reading budget (the one `values` is bound by,
// else its own): what it cannot pay for, or texts nested deeper than it
// follows, are not read, the budget notes that the line was not read to its
// end, and the commands read before stay matched. Both ways take time and
// memory linear in the length of the line.
//
//   find_blocking_fragment({"rm -rf /"}, "env rm --force -r //", values)  // -> {fragment, "rm"}

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/terminal/permissions/shell_values.hpp"

namespace engine::terminal::permissions {

struct BlockMatch {
    std::string fragment;
    std::string program;  // the program of the command the fragment matched
};

// `start_folder`: the absolute folder the line starts in, when known; relative
// operands then count also as the paths they name there.
std::optional<BlockMatch> find_blocking_fragment(const std::vector<std::string>& blocklist,
                                                 std::string_view command, const ShellValues& values,
                                                 const std::optional<std::string>& start_folder = std::nullopt);

// What the line holds once its commands have run, as the blocklist's reading
// follows it from `values`, which must be bound by a budget (see ShellValues).
ShellValues values_at_end(std::string_view command, ShellValues values);

// Every non-empty "*"-separated piece of `pattern` occurs in `text` in order,
// each searched from the end of the previous one, anchored at neither end.
bool pieces_in_order(std::string_view pattern, std::string_view text);

}  // namespace engine::terminal::permissions
