#pragma once
// What a word of a command line stands for when bash runs it, as far as the
// gate can know before it runs: "~" is the child's home folder and "$NAME" is
// the value the child's environment gives it, or an assignment made earlier
// (see assign); "${NAME-word}" and "${NAME=word}" are NAME's value where it is
// set, else the word (which "=" assigns), "${NAME+word}" the word where NAME is
// set, else nothing, "${NAME?}" the value where NAME is set, and where it is not
// the command does not run; with ":" an empty value counts as unset. The word
// is read as bash expands it there (parameter_forms.hpp). Where the line gave
// NAME a value the reading cannot know, each case counts (field_cases): the
// word where NAME may be unset, nothing where it may be empty, and a value not
// known where it may hold one; a name that takes part several times takes the
// same case each time. "${NAME%word}", "${NAME#word}" (and "%%", "##") cut a
// word that matches only itself from the value's end or start,
// "${NAME:offset:length}" takes a part of an ASCII value. $'...' and $"..."
// count as their text only where read_quotes_as_spelled was asked for (the
// blocklist's reading; $"..." may be translated as the line runs). "$PWD" is
// the folder the line is in, once that is known (see enter_folder; where a
// `cd` may have failed, the line may be in either place). The folders bash's
// folder stack holds (pushd, popd, dirs) are kept beside it
// (shell_folders.cpp), and whether bash's `lastpipe` may be on (from BASHOPTS
// or `shopt`), which runs a pipeline's last element in the line's own shell. A
// name bash may set itself counts as unknown, not as unset, when the
// environment lacks it. The positional parameters "$1", "$2", ... are unset
// unless the reader assigns them ("1", "2", ...; a text given to `sh -c`), and
// "$0" is unknown unless so assigned. Anything else that expands
// (substitutions, $@, $RANDOM and the variables bash sets itself) is unknown,
// and so is an unquoted value that word splitting or globbing would change;
// fields_of splits it into the words bash makes of it, by IFS. A nameref
// (`declare -n r=NAME`) is the variable it names. `cd NAME` searches CDPATH,
// and `cd -` goes to OLDPWD, one the line assigned too. Where the line gives
// IFS, CDPATH, OLDPWD, PWD or HOME a value the reading cannot know, or writes
// through a nameref to a name it cannot know, what depends on it is unknown.
//
// Expanding may be bounded (bound_by): then what the words' values hold beyond
// what their parameters spell (each parameter may stand for a value as long as
// a usual path for free), and the folders a `cd` leads to, are paid from the
// line's reading budget, shared by every copy; a value the budget cannot pay
// for is unknown, as a value the line computes. So reading a line that doubles
// a value at every step ("a=$a$a") keeps its time and memory in proportion to
// the line.
//
//   ShellValues values(child_env_entries, home);
//   values.value_of(word)  // "/home/me/notes" for ~/notes, none for $(pwd)

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

// A word's one value; `globs` when bash would still match it against file names.
struct WordValue {
    std::string text;
    bool globs = false;
    bool operator==(const WordValue&) const = default;
};

// The ways a word may expand, where the reading does not know which case of
// its parameter forms holds: the fields of each way it knows, and whether
// some way is not known.
struct WordCases {
    std::vector<std::vector<WordValue>> fields;
    bool unknown = false;
};

class ShellValues {
public:
    ShellValues() = default;
    // `environment`: NAME=value entries the child starts with.
    ShellValues(const std::vector<std::string>& environment, std::optional<std::string> home);

    // The word's one value; none when it is not known, or may be one of several.
    std::optional<WordValue> value_of(const ShellWord& word) const;
    // The words bash makes of the word by splitting its unquoted values with
    // IFS (none of them for an empty unquoted value); none when not known, or
    // when they may be one of several.
    std::optional<std::vector<WordValue>> fields_of(const ShellWord& word) const;
    // As fields_of, each way the word may expand.
    WordCases field_cases(const ShellWord& word) const;
    // As value_of, for words that must not glob.
    std::optional<std::string> literal_value_of(const ShellWord& word) const;
    // From now on $'...' and $"..." count as the text they spell.
    void read_quotes_as_spelled() { quotes_as_spelled_ = true; }

    const std::optional<std::string>& home() const { return home_; }
    // The folder the line is in: absolute and lexically normal; none while
    // unknown or while it may be one of several.
    std::optional<std::string> folder() const;
    // Every folder the line may be in, as folder() spells them; an unknown one
    // besides when `folder_may_be_unknown`.
    const std::vector<std::string>& folders() const { return folders_; }
    bool folder_may_be_unknown() const { return folder_unknown_; }

    // The line set NAME (to none when its value is unknown), or the variable
    // NAME refers to; HOME moves "~" too, OLDPWD is where `cd -` goes.
    void assign(const std::string& name, std::optional<std::string> value);
    // `unset NAME`: NAME, or the variable it refers to, has no value now.
    void unset(const std::string& name);
    // `declare -n NAME=TARGET`: NAME refers to TARGET (none: not known; ""
    // with no target yet: the next value NAME is given names it).
    void refer(const std::string& name, std::optional<std::string> target);
    // `declare +n NAME`, `unset -n NAME`: NAME refers to nothing any more
    // (the caller says what its own value is then). The name is taken by
    // value: a caller may pass a name the call itself erases.
    void stop_referring(std::string name);
    // What a shell bash starts anew holds of these: its IFS is bash's own,
    // its folder stack empty, and no nameref is inherited.
    void start_new_shell();
    // What the word's "${NAME:=word}" parameters assign as bash expands it.
    void take_assigned_defaults(const ShellWord& word);
    // The line starts in `folder` (absolute and lexically normal).
    void start_in(std::string folder);
    // `cd PATH` without following links, from each folder or, when PATH is
    // absolute, from "/". A `cd` may fail (PATH is none, or names no folder
    // now, or one longer than a path may be): then the folders before it stay
    // possible beside where it leads. A relative PATH from an unknown folder
    // leads to an unknown one.
    void enter_folder(const std::optional<std::string>& path);
    // `cd -`: back to the folders the line was in before its last change of
    // folder (an unknown one before the first), or to the OLDPWD the line set.
    void enter_previous_folder();

    // bash's folder stack, entry 0 the current folder as `dirs` shows it. Where
    // a move may fail (as a `cd` may), the stack is known only to hold each
    // folder its entries may be, in some order or not at all; the next folder
    // may then be any of them, or stay. `path` is none when it is not known.
    // `pushd DIR` (`stay`: `pushd -n DIR`, which only puts DIR, as written,
    // below the current folder).
    void push_folder(const std::optional<std::string>& path, bool stay);
    // `pushd` alone: entries 0 and 1 trade places.
    void swap_folders();
    // `pushd +N` (`from_end`: `pushd -N`, N counted from the last entry): the
    // stack turned until entry N is entry 0; `stay` (-n): the line stays where
    // it is, and entry N leaves the stack, as bash has it.
    void rotate_folders(std::size_t n, bool from_end, bool stay);
    // `popd +N` (`from_end`: `popd -N`): entry N leaves the stack; entry 0
    // leaves it by moving to entry 1, unless `stay` (-n), which removes entry 1.
    void pop_folder(std::size_t n, bool from_end, bool stay);
    // pushd or popd with words that are not known: the line may be in any
    // folder the stack may hold, somewhere else, or where it was.
    void move_anywhere_on_stack();
    // `dirs -c`, and a shell of its own: no entry below the current folder.
    void clear_folder_stack();
    // The stack changed in a way the reading does not follow: any entry may be anything.
    void forget_folder_stack();
    // The folders, the one before and the stack `other` holds, which moved from these.
    void take_folders_of(const ShellValues& other);

    bool lastpipe_may_be_on() const { return lastpipe_may_be_on_; }
    void note_lastpipe_may_be_on() { lastpipe_may_be_on_ = true; }

    // From now on the line may hold what `other` holds instead (a function's
    // body may have run, or not): the folders of either, and a value that
    // differs between them unknown, as after a `cd` that may fail.
    void may_instead_hold(const ShellValues& other);

    // From now on, in this value and its copies, what the values of words hold
    // beyond what they spell is paid from `budget` (see above).
    void bound_by(ReadingBudget& budget) { budget_ = &budget; }
    ReadingBudget* budget() const { return budget_; }
    // A copy, to read another text with: when bounded, the budget pays for what
    // the line assigned and for the folders, and when it cannot, the copy knows
    // nothing (no variables, home or folder) but shares the bound.
    ShellValues copy_within_bound() const;

private:
    struct PossibleFolders {
        std::vector<std::string> folders;
        bool unknown = true;
        bool operator==(const PossibleFolders&) const = default;
    };

    // How much of a variable whose value the line computed is known in one
    // way a word expands: the states it may be in, as bits: unset, empty,
    // holding a value not known, or holding one of the values it may hold
    // instead (the first kMaxAlternatives of them, from the bit kFirstAlternative on).
    using States = unsigned;
    static constexpr States kUnset = 1, kEmpty = 2, kHeld = 4, kAnyState = 7;
    static constexpr unsigned kFirstAlternative = 3;
    static constexpr std::size_t kMaxAlternatives = 8;
    // A piece of one way a word expands: text of the word itself, a quoted
    // value (which makes a field even when empty), or an unquoted value, split
    // by IFS and matched against file names.
    struct Segment {
        enum class Kind { Own, Quoted, Unquoted };
        std::string text;
        Kind kind = Kind::Own;
    };
    // One way a word expands: its segments, and the states of the variables
    // whose value the line computed that this way takes them to be in.
    struct Expansion {
        std::vector<Segment> segments;
        std::vector<std::pair<std::string, States>> assumed;
    };
    // Every way the word expands; `unknown` is set where some way is not known.
    std::vector<Expansion> expansions(const ShellWord& word, bool& unknown) const;
    // Each way in `ways` followed by each way the pieces, or the parameter, expand.
    void expand_pieces(const std::vector<WordPiece>& pieces, std::vector<Expansion>& ways,
                       bool& unknown) const;
    void expand_parameter(const Parameter& parameter, std::vector<Expansion>& ways, bool& unknown) const;
    // Adds `segment` to the way, joined to the segment before where it is of the same kind.
    static void extend(Expansion& way, Segment segment);
    // The fields bash makes of one way the word expands; none when not known.
    std::optional<std::vector<WordValue>> fields_of(const ShellWord& word, const Expansion& way) const;
    // What the word's "${NAME:=word}" forms assign, the parameter reached for
    // sure, or only maybe (then NAME may hold the word, or what it held).
    void take_assigned_default(const Parameter& parameter, bool surely_reached);
    // The one value `pieces` expand to, as assigned (not split); none when not known.
    std::optional<std::string> assigned_value(const std::vector<WordPiece>& pieces) const;
    // The states the variable may be in; its value where it is set and known,
    // or the values it may hold instead of one the line computed.
    States states_of(const std::string& name, std::optional<std::string_view>& value,
                     const std::vector<std::string>*& alternatives) const;
    // The name a variable's value is read from and written to, past namerefs;
    // none when it is not known.
    std::optional<std::string> referred(const std::string& name) const;
    // Whether the line gave the variable a value the reading cannot know.
    bool value_unknown(const std::string& name) const;
    // IFS's characters; none when not known.
    std::optional<std::string> field_separators() const;
    // Word splitting or globbing would change an unquoted value like this.
    bool changes_unquoted(std::string_view value) const;
    // A value was written to a name the reading cannot know: it may have been any.
    void forget_every_value();
    // The variable NAME (past namerefs) set to `value`, or to a value the
    // line computed (none), or unset.
    void set(const std::string& written, std::optional<std::string> value, bool computed);
    void mark_unknown(const std::string& name);
    void unmark_unknown(const std::string& name);
    // NAME may hold `value` instead of the one the line computed.
    void may_also_hold(const std::string& name, const std::string& value);
    // Where `cd PATH` may lead, CDPATH searched as bash searches it.
    PossibleFolders cd_targets(const std::string& path) const;
    // The line set OLDPWD (none: to a value not known), a path from where it is.
    void assign_previous_folder(const std::optional<std::string>& path);
    // The variable's value, or none when it is not set.
    std::optional<std::string_view> variable(std::string_view name) const;
    // Whether a parameter written in `written_bytes` may stand for a value this
    // long; the budget pays what it holds beyond the free length.
    bool pays_for(std::size_t value_bytes, std::size_t written_bytes) const;
    void set_variable(const std::string& name, std::optional<std::string> value);

    PossibleFolders here() const { return {folders_, folder_unknown_}; }
    // To one of the paths (relative ones from each folder the line may be in)
    // as `cd` goes, or nowhere when `may_stay`; whether it may have failed.
    bool move_to(const PossibleFolders& targets, bool may_stay);
    // The stack may hold `entry` too, its order and size no longer known.
    void stack_may_hold(const PossibleFolders& entry);
    // The folders, the one before and the stack may be those of `other` instead.
    void folders_may_instead_be(const ShellValues& other);
    // Keeps no more possible folders than the reading follows.
    void bound_possible(std::vector<std::string>& folders, bool& unknown) const;
    // `folders` may be those of `other` too; past as many as are kept, unknown.
    static void may_also_be(PossibleFolders& folders, const PossibleFolders& other);
    // Pays for what the stack holds, before it is moved around; forgets it when the budget cannot.
    bool stack_paid();
    std::size_t folder_bytes() const;
    // What a copy of the values costs beyond the environment they started with.
    std::size_t copy_bytes() const;
    // Values of which nothing is known, read within the same budget.
    ShellValues nothing_known() const;

    std::map<std::string, std::string, std::less<>> variables_;
    std::optional<std::string> home_;
    std::vector<std::string> folders_;
    bool folder_unknown_ = true;
    std::optional<PossibleFolders> previous_;  // before the last change of folder
    // The folder stack below the current folder: entry 1 first, each entry the
    // paths it may be (absolute, or as `pushd -n` wrote them). While
    // `stack_known_` is false its order and size are not known: one entry
    // then holds every path any entry may be.
    std::vector<PossibleFolders> stack_;
    bool stack_known_ = true;
    bool pwd_assigned_ = false;  // since the last cd the line set PWD itself
    bool previous_assigned_ = false;  // since the last cd the line set OLDPWD itself
    // Namerefs and the names they refer to (none: not known; "": none yet).
    std::map<std::string, std::optional<std::string>, std::less<>> references_;
    // The names the line set to a value the reading cannot know, each with
    // the values it may hold instead where the reading knows them (a
    // "${NAME:=word}" that may have assigned, a function's body that may have run).
    std::map<std::string, std::vector<std::string>, std::less<>> unknown_values_;
    bool every_value_unknown_ = false;  // but those assigned since
    bool lastpipe_may_be_on_ = false;
    bool quotes_as_spelled_ = false;
    std::size_t held_bytes_ = 0;  // names and values of the variables and of the unknown values
    std::size_t environment_bytes_ = 0;
    ReadingBudget* budget_ = nullptr;  // none: unbounded
};

}  // namespace engine::terminal::permissions
