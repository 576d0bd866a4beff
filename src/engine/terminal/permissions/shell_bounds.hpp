#pragma once
// Follows the compound commands, lists and pipelines of one text as the
// lenient reading (shell_syntax.hpp) meets them, and marks on the commands it
// reads where bash runs a shell of their own (ShellBounds): a subshell
// "( ... )", each element of a pipeline of two or more, an asynchronous list
// ("... &"), a coproc's command, and a function's body; and the parts that run
// in the line's own shell only maybe, or many times: a pipeline after "&&" or
// "||", the branches of an if (its then-lists, its elif's condition and what
// follows, its else) and of a case (each item's list; where an item falls
// through with ";&" or ";;&", each item's list may run or not), and the body
// of a loop (from its condition for while and until). Reserved words count
// where bash reads them: the first word of a command, "in" after "case WORD",
// and the patterns of a case up to their ")" ("esac" before the first); inside "(( ... ))" and
// "[[ ... ]]" nothing is structure. A word or operator that closes what is not
// open, or another compound than the one open, loses the structure: then
// followed() is false, and where bash's shells end is not known.
//
//   ShellBoundsReader bounds(commands);  // the reading's commands, as it appends them
//   bounds.open_paren(); ... bounds.close_paren();  // commands[i].shells marks the subshell
//   bounds.finish();

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"

namespace engine::terminal::permissions {

class ShellBoundsReader {
public:
    explicit ShellBoundsReader(std::vector<SimpleCommand>& commands);

    // An unquoted word read, and whether it is the first word of a command
    // (what bash may take for a reserved word); quoted words are never one.
    void word(std::string_view value, bool quoted, bool first_of_command);
    // "function NAME", or "NAME ( )": a function's body follows.
    void function_defined(std::string_view name);
    // "|", "|&", "&&", "||", ";", "&", or a new line that ends a command.
    void separator(std::string_view op);
    void open_paren();
    void close_paren();
    // ";;", ";&" or ";;&".
    void case_item_ends(std::string_view op);
    // "((" of an arithmetic command whose "))" ends before `end`.
    void open_arithmetic(std::size_t end);
    // The reading got to `position` of its text.
    void reached(std::size_t position);
    // Inside "(( ... ))", where "<<" shifts.
    bool in_arithmetic() const;
    // Inside "[[ ... ]]".
    bool in_conditional() const;
    // Between "case WORD" and the ")" that ends a pattern.
    bool in_case_patterns() const;
    // The text ends: what is still open closes there.
    void finish();
    // What a command of redirections alone, ending now, is to the compound
    // command that closed just before it (none where a separator came between);
    // each call forgets what it told.
    struct ClosedCompound {
        bool subshell = false;                       // a "( )"
        std::optional<std::string> function_name;  // a function's body
    };
    ClosedCompound take_closed_compound() { return std::exchange(closed_, {}); }
    bool followed() const { return followed_; }

private:
    enum class Construct { Text, Subshell, Group, If, Loop, Case, Conditional, Arithmetic };
    enum class LoopKind { For, While };
    enum class CaseState { Subject, Patterns, Body };
    // One list of a compound command (or of the text): the commands that
    // start its current and-or list and its current pipeline element.
    struct List {
        std::size_t start = 0;
        std::size_t element = 0;
        bool piped = false;             // the pipeline had a "|"
        bool element_separate = false;  // the element is a coproc's
        std::size_t pipeline = 0;       // the current pipeline's first command
        bool pipeline_may_run = false;  // it follows "&&" or "||"
    };
    // A list of an if or a case that may run: its first command and one past its last.
    enum class ArmKind { Then, Elif, Else, Item };
    struct Arm {
        ArmKind kind;
        std::size_t first = 0;
        std::size_t end = kOpen;
    };
    static constexpr std::size_t kOpen = static_cast<std::size_t>(-1);
    struct Frame {
        Construct construct;
        std::size_t first = 0;  // its first command
        List list;
        bool function_body = false;
        CaseState case_state = CaseState::Subject;
        bool pattern_start = false;  // a case's next word starts a pattern
        std::size_t arithmetic_end = 0;
        std::optional<std::string> function_name;  // of the function whose body it is
        // An if's lists after its first condition, a case's items' lists.
        std::vector<Arm> arms;
        bool has_else = false;
        bool case_matches_any = false;  // a pattern "*"
        bool falls_through = false;     // an item ends with ";&" or ";;&"
        LoopKind loop = LoopKind::For;
        std::size_t body = 0;  // a loop's first command after "do"
    };

    std::size_t next() const { return commands_.size(); }
    List& list() { return frames_.back().list; }
    bool frozen() const;
    void keyword(std::string_view value);
    // A new arm of the if or case open starts here.
    void start_arm(ArmKind kind);
    void end_arm();
    // Marks the branches of the if or case that closes.
    void mark_choice(const Frame& frame);
    void open(Construct construct);
    void close(Construct construct);
    void pop();
    void end_pipeline();
    void end_list();
    // The commands from `first` to the last read (or up to `end`) run in a shell of `kind`.
    void mark(std::size_t first, ShellKind kind);
    void mark(std::size_t first, std::size_t end, ShellKind kind);

    std::vector<SimpleCommand>& commands_;
    std::vector<Frame> frames_;
    bool function_body_next_ = false;
    std::optional<std::string> function_name_next_;
    bool followed_ = true;
    ClosedCompound closed_;
};

}  // namespace engine::terminal::permissions
