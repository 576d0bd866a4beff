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
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/reading_budget.hpp"
#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/state_set.hpp"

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

// The cases a variable may be in, as far as the reading knows them: unset,
// holding one of `values` ("" among them for empty), or holding a value that
// is not empty and not known (`numbers`: a decimal number).
struct VariableCases {
    bool unset = false;
    std::vector<std::string> values;
    bool unknown = false;
    bool numbers = false;
    bool operator==(const VariableCases&) const = default;
};

// The cases either may be in.
VariableCases joined(VariableCases cases, const VariableCases& other);
// `values`, then `more`, each value once where first seen, in time linear in their size.
std::vector<std::string> distinct(std::vector<std::string> values, const std::vector<std::string>& more = {});
// Whether both are the same cases, in whatever order.
bool same_cases(VariableCases a, VariableCases b);

// The attributes bash keeps for a variable beside its value, as bits.
using Attributes = unsigned;
namespace attribute {
constexpr Attributes kReadonly = 1, kExported = 2, kInteger = 4, kLowerCase = 8, kUpperCase = 16,
                     kCapitalized = 32, kIndexedArray = 64, kAssociativeArray = 128;
// The attributes that change what an assigned value becomes.
constexpr Attributes kCase = kLowerCase | kUpperCase | kCapitalized;
}  // namespace attribute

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

    // What the line has made of a variable NAME (past namerefs): the cases it
    // may be in. A variable the reading knows holds one value.
    VariableCases cases_of(const std::string& name) const;

    // An assignment NAME=value (none: a value the line computes), or to the
    // variable NAME refers to, as bash makes it: not at all to a readonly
    // variable, arithmetic of an integer one, in the case -l, -u or -c give;
    // HOME moves "~" too, OLDPWD is where `cd -` goes.
    void assign(const std::string& name, std::optional<std::string> value);
    // As assign, where the value may be one of several cases (it is set in each).
    void assign_cases(const std::string& name, const VariableCases& cases);
    // Reading one way the line may have gone: NAME (past namerefs) holds
    // `value` (none: unset), one of the cases it may be in.
    void take_case(const std::string& name, std::optional<std::string> value);
    // NAME+=value: each value appended to each case NAME may be in (added,
    // for an integer variable).
    void append(const std::string& name, const VariableCases& value);
    // `unset NAME`: NAME, or the variable it refers to, has no value now (a
    // readonly one keeps it).
    void unset(const std::string& name);
    // A command may have assigned NAME, or unset it, or left it: from now on
    // it may hold anything, or what it held.
    void forget(const std::string& name);
    // `declare -n NAME=TARGET`: NAME refers to TARGET (none: not known; ""
    // with no target yet: the next value NAME is given names it).
    void refer(const std::string& name, std::optional<std::string> target);
    // `declare +n NAME`, `unset -n NAME`: NAME refers to nothing any more
    // (the caller says what its own value is then). The name is taken by
    // value: a caller may pass a name the call itself erases.
    void stop_referring(std::string name);
    // The name the nameref NAME refers to (none: not known; "": none yet);
    // none where NAME is no nameref.
    std::optional<std::optional<std::string>> reference_of(const std::string& name) const;

    // The attributes `declare` and its kin give a variable, past namerefs.
    void add_attributes(const std::string& name, Attributes attributes);
    void remove_attributes(const std::string& name, Attributes attributes);
    // Those NAME surely has, and those it may have.
    Attributes surely_has(const std::string& name) const;
    Attributes may_have(const std::string& name) const;
    // `set -a` may be on: every variable assigned from now on may be exported.
    void note_allexport_may_be_on() { allexport_may_be_on_ = true; }
    // An expression not known was evaluated: any variable may now hold a number instead.
    void may_hold_numbers();
    // Text the reading cannot know ran here (an `eval` of a value the line
    // computed, a file `source` reads): any variable may now hold any value,
    // with any attribute where `attributes_too`, and any command may be a function.
    void forget_every_value(bool attributes_too);

    // The names written from now on (set, unset, given attributes), noted
    // for `log`'s owner (a function's body: what its calls may change) in
    // these values and the copies made of them, until stop_noting_writes().
    struct WrittenNames {
        std::set<std::string, std::less<>> names;
        bool every_name = false;
        // What the line held once the body had run where it was defined, and
        // whether the body moved (`cd`, pushd, popd).
        std::shared_ptr<const ShellValues> body_end;
        bool moved = false;
        // The redirections written after its body, which bash makes at each call.
        std::shared_ptr<const SimpleCommand> redirections;
    };
    void note_writes_in(std::shared_ptr<WrittenNames> log) { write_logs_.push_back(std::move(log)); }
    void stop_noting_writes() { write_logs_.pop_back(); }
    void stop_noting_any_writes() { write_logs_.clear(); }

    // The functions the line defines, each with the names its body may write:
    // a call may change those as it likes (or every name).
    void define_function(const std::string& name, std::shared_ptr<const WrittenNames> writes);
    void remove_function(const std::string& name);
    void redirect_function(const std::string& name, std::shared_ptr<const SimpleCommand> redirections);
    std::shared_ptr<const SimpleCommand> function_redirections(const std::string& name) const;
    // Whether a command run by this name may be a function the line defined.
    bool may_be_function(const std::string& name) const;
    // A call of the function NAME: each name its body may write may now hold anything.
    void call_function(const std::string& name);

    // What a shell bash starts anew holds of these: only exported variables,
    // with no attribute but that; its IFS is bash's own, its folder stack
    // empty, and no nameref is inherited.
    void start_new_shell();
    // What the word's "${NAME:=word}" parameters assign as bash expands it.
    void take_assigned_defaults(const ShellWord& word);
    // The values the word may expand to as the value of an assignment (not
    // split, not matched against file names).
    VariableCases assigned_cases(const ShellWord& word) const;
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
    // Whether `other` is in the same folders, with the same one before and the same stack.
    bool same_folders(const ShellValues& other) const;

    bool lastpipe_may_be_on() const { return lastpipe_may_be_on_; }
    void note_lastpipe_may_be_on() { lastpipe_may_be_on_ = true; }
    // Whether bash's POSIX mode may be on (`set -o posix`, POSIXLY_CORRECT).
    bool posix_may_be_on() const { return posix_may_be_on_; }
    void note_posix_may_be_on() { posix_may_be_on_ = true; }

    // From now on the line may hold what `other` holds instead (a part of the
    // line may have run, or not): the folders of either, and each variable
    // what it holds in either, as after a `cd` that may fail.
    void may_instead_hold(const ShellValues& other);
    // These values are what a part of the line that may run any number of
    // times made of `before` in one run: from now on each variable may hold
    // what it held before, and one that run changed what it made of it, or
    // anything more runs make of it.
    void may_have_repeated(const ShellValues& before);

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
    // way a word expands: the states it may be in: unset, empty, holding a
    // value not known, or holding one of the values it may hold instead
    // (alternative i is the state kFirstAlternative + i). (A value not known
    // that is a number is kNumber, not kHeld.)
    using States = StateSet;
    static constexpr std::size_t kUnset = 0, kEmpty = 1, kHeld = 2, kNumber = 3, kFirstAlternative = 4;
    static States any_state() { return StateSet::range(kUnset, kNumber); }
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
    // What the ways a word expands leave out: whether some way is not known,
    // and whether such a way may expand to nothing.
    struct Unknown {
        bool some = false;
        bool may_be_empty = false;
        void note(bool empty) {
            some = true;
            may_be_empty = may_be_empty || empty;
        }
    };
    // Every way the word expands; `unknown` notes where some way is not known.
    std::vector<Expansion> expansions(const ShellWord& word, Unknown& unknown) const;
    // Each way in `ways` followed by each way the pieces, or the parameter, expand.
    void expand_pieces(const std::vector<WordPiece>& pieces, std::vector<Expansion>& ways,
                       Unknown& unknown) const;
    void expand_parameter(const Parameter& parameter, std::vector<Expansion>& ways, Unknown& unknown) const;
    void expand_arithmetic(const Parameter& parameter, std::vector<Expansion>& ways, Unknown& unknown) const;
    // Whether a "${NAME=word}" among the parameters (their words included)
    // assigns a variable that a parameter bash expands after it reads.
    bool reads_what_it_assigned(const std::vector<const Parameter*>& parameters) const;
    // Adds `segment` to the way, joined to the segment before where it is of the same kind.
    static void extend(Expansion& way, Segment segment);
    // The fields bash makes of one way the word expands; none when not known.
    std::optional<std::vector<WordValue>> fields_of(const ShellWord& word, const Expansion& way) const;
    // What the word's "${NAME:=word}" forms assign, the parameter reached for
    // sure, or only maybe (then NAME may hold the word, or what it held).
    void take_assigned_default(const Parameter& parameter, bool surely_reached);
    // The values `pieces` may expand to, as assigned (not split).
    VariableCases assigned_cases(const std::vector<WordPiece>& pieces) const;
    static VariableCases cases_of_ways(const std::vector<Expansion>& ways, const Unknown& unknown);
    // The states the variable may be in; its value where it is set and known,
    // or the values it may hold instead of one the line computed.
    States states_of(const std::string& name, std::optional<std::string_view>& value,
                     const std::vector<std::string>*& alternatives) const;
    // As states_of, of the variable NAME itself (no nameref).
    States states_held(const std::string& name, std::optional<std::string_view>& value,
                       const std::vector<std::string>*& alternatives) const;
    // The cases the variable (no nameref) is in, and those of some of its states.
    VariableCases cases_held(const std::string& name) const;
    static VariableCases cases_in(States states, std::optional<std::string_view> value,
                                  const std::vector<std::string>* alternatives);
    // The name a variable's value is read from and written to, past namerefs;
    // none when it is not known.
    std::optional<std::string> referred(const std::string& name) const;
    // Whether the line gave the variable a value the reading cannot know.
    bool value_unknown(const std::string& name) const;
    // IFS's characters; none when not known.
    std::optional<std::string> field_separators() const;
    // Word splitting or globbing would change an unquoted value like this.
    bool changes_unquoted(std::string_view value) const;
    // NAME may now hold anything, or what it held, or one of `also`.
    void forget_held(const std::string& name, const VariableCases& also = {});
    void note_written(const std::string& name);
    // The variable NAME (past namerefs; every variable where that is not
    // known) takes the cases, each as its attributes make it, none where it is readonly.
    void write(const std::string& written, VariableCases cases);
    // The value as the attributes make it once assigned; none when not known.
    std::optional<std::string> as_attributed(Attributes attributes, std::string value);
    // The variable (no nameref) is in exactly these cases now; HOME, PWD,
    // OLDPWD and DIRSTACK move what they stand for.
    void set_cases(const std::string& name, VariableCases cases);
    void drop_cases(const std::string& name);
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
    // The names whose value is one of several, or not known (a value the line
    // computed, a "${NAME:=word}" that may have assigned, a body that may have
    // run), with the states they may be in and the values they may hold
    // instead (not empty, each paid from the budget when bounded).
    struct Cases {
        States states;
        std::vector<std::string> alternatives;
    };
    std::map<std::string, Cases, std::less<>> unknown_values_;
    // The attributes of the variables that have some: those each surely has,
    // and those it may have.
    struct Attributed {
        Attributes surely = 0;
        Attributes maybe = 0;
        bool operator==(const Attributed&) const = default;
    };
    std::map<std::string, Attributed, std::less<>> attributes_;
    bool allexport_may_be_on_ = false;
    bool every_value_unknown_ = false;  // but those assigned since
    bool attributes_unknown_ = false;   // every variable may have any attribute
    // Where the names written are noted too (note_writes_in).
    std::vector<std::shared_ptr<WrittenNames>> write_logs_;
    // The functions the line defined, with the names their bodies may write;
    // while `functions_unknown_`, any command may be one that writes any.
    std::map<std::string, std::shared_ptr<const WrittenNames>, std::less<>> functions_;
    bool functions_unknown_ = false;
    bool lastpipe_may_be_on_ = false;
    bool posix_may_be_on_ = false;
    bool quotes_as_spelled_ = false;
    std::size_t held_bytes_ = 0;  // names and values of the variables and of the unknown values
    std::size_t environment_bytes_ = 0;
    ReadingBudget* budget_ = nullptr;  // none: unbounded
};

}  // namespace engine::terminal::permissions
