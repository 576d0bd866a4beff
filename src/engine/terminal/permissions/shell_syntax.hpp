#pragma once
// Reads a command line as bash would, far enough for the gate to judge each
// simple command of its lists and pipelines on its own. What the gate does not
// judge piece by piece is refused with the reason: command and process
// substitution, compound commands, subshells, function definitions,
// here-documents and text bash could not parse. Callers that only look for a
// command word (not judge) may keep command substitutions as expanding words.
// The lenient reading, for matching words only, reads every command it finds.
//
//   split_simple_commands("cd src && ls -la > out.txt")
//     -> [{words: [cd, src]}, {words: [ls, -la], redirections: [> out.txt]}]

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "engine/terminal/permissions/reading_budget.hpp"

namespace engine::terminal::permissions {

struct Parameter;

// A piece of the word of "${NAME-word}" and its kin ("=", "+", with or
// without ":"), as bash expands it there.
struct WordPiece {
    enum class Kind {
        Text,       // `text`, its quotes taken out and its escapes applied
        Home,       // "~" at the start of the word, alone or before "/": the home folder
        Parameter,  // `parameter`
        Unknown,    // an expansion known only as the line runs: a substitution, "$@", "~user", ...
        // Expansions nested in each other deeper than the reading follows: the
        // line was not read to its end.
        Unfollowed,
    };
    Kind kind = Kind::Text;
    std::string text;
    // Of Text: unquoted where the expansion is, so split into fields by IFS
    // and matched against file names, as an unquoted value is.
    bool split = false;
    // Of Text: written as $'...' or $"..." (see ShellWord::spelled).
    bool spelled = false;
    std::shared_ptr<const Parameter> parameter;  // of Parameter
};

// A plain "$NAME" or "${NAME}" in a word (NAME may be the number of a
// positional parameter: "$1", "${10}"), or "${NAME:-word}", "${NAME:=word}",
// "${NAME:+word}", "${NAME:?message}" and their forms without ":", the word
// read as bash expands it there (parameter_forms.hpp); or "${NAME%word}",
// "${NAME#word}" (and "%%", "##") with a word that matches only itself; or
// "${NAME:offset}" and "${NAME:offset:length}" with numbers; or an
// arithmetic expansion "$((...))" (no name, the form "((" and its text as the
// word). It stands at value[at, at + size).
struct Parameter {
    std::string name;
    std::size_t at = 0;
    std::size_t size = 0;
    bool quoted = false;  // inside double quotes: no word splitting or globbing of its value
    // "", or ":-", ":=", ":+", ":?" with or without the ":"; "%", "%%", "#", "##"; ":" (a substring); "(("
    std::string form;
    std::optional<std::string> word;      // the pattern of "%" and "#"; the text of "(("
    std::vector<WordPiece> pieces;        // the word of "-", "=" and "+"
    std::int64_t offset = 0;              // of ":"
    std::optional<std::int64_t> length;  // of ":", when given
};

// Whether `matches` holds of one of `parameters` or of a parameter nested in
// the word of one of theirs, which bash expands where it expands them.
template <class Matches>
bool any_parameter(std::span<const Parameter> parameters, const Matches& matches) {
    for (const auto& parameter : parameters) {
        if (matches(parameter)) return true;
        for (const auto& piece : parameter.pieces)
            if (piece.parameter && any_parameter(std::span(piece.parameter.get(), 1), matches)) return true;
    }
    return false;
}

struct ShellWord {
    std::string value;  // quotes removed, escapes applied; the exact value when `literal()`
    // Holds a parameter expansion, $'...' or ~user: its value is known only at
    // run time. The escapes of $'...' are applied in `value` all the same.
    bool expands = false;
    std::vector<Parameter> parameters;
    bool opaque =
        false;  // holds an expansion other than plain parameters (substitution, ${X/y/z}, $@, ~user)
    // Holds $'...' (its escapes applied in `value`) or $"..." (its text in
    // `value`, which a message catalogue could translate): its value is known
    // only where the reading takes these as spelled (ShellValues).
    bool spelled = false;
    bool globs = false;   // holds an unquoted *, ? or [, or braces
    bool tilde = false;   // starts with an unquoted "~" alone or "~/": `value` keeps the "~"
    bool quoted = false;  // some part was quoted or escaped
    // Written as NAME=, NAME+= or NAME[subscript]= and a value: bash assigns
    // it where it stands before a command, or as a declaration's operand.
    bool assignment = false;
    // Read leniently, an assignment of an array's elements, "NAME=(...)":
    // `value` is "NAME=" and these are its elements, as written inside the parentheses.
    bool compound = false;
    std::vector<ShellWord> elements;
    // The texts of its arithmetic expansions ("$(( ))", "$[ ]") bash surely
    // evaluates as it expands the word, and of those it may (inside the word
    // of a parameter expansion, or the subscript or offset of one the reading
    // does not follow), as written.
    std::vector<std::string> arithmetic;
    std::vector<std::string> maybe_arithmetic;
    // Where the word stands in the text read: bytes [start, end).
    std::size_t start = 0;
    std::size_t end = 0;

    bool literal() const { return !expands && !globs; }
};

// Whether the word assigns a "${NAME=word}" or "${NAME:=word}" as bash expands
// it, nested in another's word too.
inline bool assigns_default(const ShellWord& word) {
    return !word.opaque &&
           any_parameter(word.parameters, [](const Parameter& p) { return p.form.ends_with('='); });
}

struct Redirection {
    std::string op;  // ">", ">>", ">|", "<", "<>", "&>", "&>>", ">&", "<&"
    ShellWord target;
    std::optional<int> descriptor;  // the number written before the operator ("2" in "2>")
    // "{NAME}" written before the operator: bash puts the descriptor it opens in NAME.
    std::optional<std::string> descriptor_variable;

    // Whether it opens its target for writing (descriptor copies do not).
    bool writes() const;
};

// bash runs some parts of a line in a shell of its own: a subshell, each
// element of a pipeline of two or more commands, an asynchronous list, a
// coproc, and the body of a command or process substitution or of a
// here-document. What a command changes there (its folder, a variable) stays
// there. A function's body runs where the function is called, not where it is
// defined. Other parts run in the line's shell, or not, or many times: what
// follows "&&" or "||", the branches of an if or a case, the body of a loop.
enum class ShellKind {
    Separate,      // bash keeps nothing of what it changes
    Coproc,        // Separate, a coproc's: its name holds its descriptors in the shell that starts it
    PipelineEnd,   // a pipeline's last element: Separate, unless `lastpipe` runs it in the line's shell
    FunctionBody,  // it runs where the function is called, not here
    MayRun,        // it runs here once, or not at all
    Repeats,       // it runs here any number of times
    Choice,        // one of its Branches runs here ("if", "case")
    ChoiceOrNone,  // one of its Branches runs here, or none
    Branch,        // one branch of the Choice it starts in
};

// The command of a lenient reading (an index into it) whose run starts a
// body: the body runs as that command's words are expanded, or, `after`, once
// it has run (a body that no command holds); none: where the reading is when
// it gets to the body (a line with no command of its own).
struct BodyStart {
    std::optional<std::size_t> command = 0;
    bool after = false;
};

// Where a command of the lenient reading stands among those shells.
struct ShellBounds {
    std::vector<ShellKind> starts;  // the shells that start with it, innermost first
    std::size_t ends = 0;           // how many of the shells open end with it
    // The first command of a body: the body, a Separate shell, starts there,
    // outside the shells of `starts`.
    std::optional<BodyStart> body;
    // The first command of a function's body: the function's name.
    std::optional<std::string> function_name;
    // A for or select head whose loop has a body (a Repeats shell after it).
    bool loop_has_body = false;
    // The first command of a coproc: the name bash gives its descriptors ("COPROC" unless one is written).
    std::optional<std::string> coproc_name;
    // A command of redirections alone after a compound command's end: those
    // of a "( )", which bash makes in the subshell, and those of a function's
    // body, which bash makes at each call (the function's name).
    bool redirects_subshell = false;
    std::optional<std::string> redirects_function;
};

// What a command of the lenient reading is: a simple command, or the words
// of a compound command's head.
enum class CommandRole {
    Simple,
    ForHead,           // "for NAME in WORDS": NAME and the words after it
    SelectHead,        // "select NAME in WORDS"
    CaseHead,          // "case WORD in PATTERN": no command
    Conditional,       // words inside "[[ ]]" from its start, which bash evaluates
    ConditionalRest,   // words inside "[[ ]]" after a "&&" or "||" in it, which bash may not evaluate
    Arithmetic,        // "(( ))", its text in `arithmetic`
    ArithmeticFor,     // "for (( ; ; ))", its text in `arithmetic`
    InsideArithmetic,  // words read inside "(( ))": no command
    FunctionHead,      // "NAME" of "NAME ( )": no command
};

// A "<<<" here-string's word, and how many of its command's redirections stand before it.
struct HereString {
    ShellWord word;
    std::size_t after = 0;
};

struct SimpleCommand {
    CommandRole role = CommandRole::Simple;
    std::optional<std::string> arithmetic;  // of Arithmetic and ArithmeticFor
    std::string text;                    // as written, without surrounding blanks
    std::string separator;               // the operator after it ("|", "&&", ";", "\n"), "" at the end
    std::vector<ShellWord> assignments;  // NAME=value words before the command word
    std::vector<ShellWord> words;        // the command word and its arguments
    std::vector<Redirection> redirections;
    // Read leniently only: its "<<<" here-strings in order (the last is its
    // standard input), and the body of the here-document that is its
    // standard input (its last), as written.
    // Kept apart: few commands have one, and every command of a long line is moved as it is read.
    std::shared_ptr<std::vector<HereString>> here_strings;
    std::optional<std::string> here_document;
    ShellBounds shells;  // read leniently only
};

// The words of a command's redirections in the order bash expands them as it
// makes each: the targets, and the here-strings' words where they stand among them.
struct RedirectionWord {
    const ShellWord* word;
    const Redirection* redirection;  // none for a here-string
};
std::vector<RedirectionWord> redirection_words(const SimpleCommand& command);

enum class Substitutions {
    Refuse,  // "$(...)" and backquotes fail the read
    Keep,    // they stay inside their word, which then expands
};

// The reading is paid from `budget`, when given, as it goes; it fails once
// the budget is spent or the run is stopped.
core::Result<std::vector<SimpleCommand>> split_simple_commands(std::string_view text,
                                                               Substitutions substitutions = Substitutions::Refuse,
                                                               ReadingBudget* budget = nullptr);

// Every simple command bash might run from the text, for word matching only:
// compound commands (after "!", "time [-p] [--]", "coproc [NAME]" and
// "function NAME" too), subshells and function bodies are read as lists, and the
// bodies of command and process substitutions and of here-documents as
// commands of their own (after the others), however deep they nest, inside
// parameter expansions too ("${x:-$(...)}"). Each command says where the
// shells of its own that bash runs start and end (ShellBounds). Text it cannot
// read as words (an open quote) ends the reading of its part there, the
// commands before it kept, and the budget notes that the line was not read to
// its end. So it does where the compound commands of a part that runs shells
// of its own do not close as they open (a "fi" without "if", a ")" of a
// subshell never opened): where those shells end is then not known. Neither
// counts inside a here-document, which may be other text than commands, nor
// anywhere in a text that `maybe_other_text` (a word a shell may take for a
// file's name rather than its commands). Each part read is paid from `budget`
// as it is read, and what it cannot pay for (or what is left once the run is
// stopped) is not read.
std::vector<SimpleCommand> read_commands_leniently(std::string_view text, ReadingBudget& budget,
                                                   bool maybe_other_text = false);

// bash expands a "~" that follows this much of its word as written (quotes
// and all): at the start of a word, and in a word that opens with NAME=,
// NAME+= or NAME[subscript]= right after its first "=" or an unquoted ":"
// after it ("a=~/x", "PATH=x:~/bin"); nowhere else ("2~2p", "a:~/x").
bool expands_tilde_after(std::string_view written_before);

}  // namespace engine::terminal::permissions
