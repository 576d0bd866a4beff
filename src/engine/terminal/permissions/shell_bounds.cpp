/*
 * Keeps a stack of frames, one for the text and one for each open compound command, each holding
 * list, pipeline and arm positions as indices into the commands vector. It turns the events the
 * reading sends (words, separators, parens, case item ends, arithmetic spans) into marks on those
 * commands. A mark pushes a ShellKind on its first command's shells.starts and adds one to its
 * last command's shells.ends. Positions are next(), the count of commands read so far, so each
 * event must come before the commands after it are appended. A compound's own marks are made when
 * its frame pops and its end is known; finish() must come last.
 */
#include "engine/terminal/permissions/shell_bounds.hpp"

#include <utility>

namespace engine::terminal::permissions {

// The bottom Text frame is never popped: close is never asked for Text, reached pops only
// Arithmetic, and finish stops at one frame. So frames_.back() always has a frame.
ShellBoundsReader::ShellBoundsReader(std::vector<SimpleCommand>& commands) : commands_(commands) {
    frames_.push_back(
        {.construct = Construct::Text, .first = next(), .list = {next(), next(), false, false, next()}});
}

// While frozen, separators, parens and case item ends change nothing, since inside "(( ))" and "[[
// ]]" they are not structure.
bool ShellBoundsReader::frozen() const {
    const auto construct = frames_.back().construct;
    return construct == Construct::Arithmetic || construct == Construct::Conditional;
}

bool ShellBoundsReader::in_case_patterns() const {
    const auto& top = frames_.back();
    return top.construct == Construct::Case && top.case_state != CaseState::Body;
}

bool ShellBoundsReader::in_arithmetic() const { return frames_.back().construct == Construct::Arithmetic; }

bool ShellBoundsReader::in_conditional() const { return frames_.back().construct == Construct::Conditional; }

void ShellBoundsReader::word(std::string_view value, bool quoted, bool first_of_command) {
    auto& top = frames_.back();
    if (top.construct == Construct::Arithmetic) return;
    if (top.construct == Construct::Conditional) {
        if (!quoted && value == "]]") close(Construct::Conditional);
        return;
    }
    // In a case's head the words only move its state: "in" starts the patterns, and each pattern
    // word is checked for "esac" and "*".
    if (in_case_patterns()) {
        if (top.case_state == CaseState::Subject) {
            if (!quoted && value == "in") {
                top.case_state = CaseState::Patterns;
                top.pattern_start = true;
            }
            return;
        }
        // "esac" ends the case only before a pattern ("a|esac)" is one).
        if (std::exchange(top.pattern_start, false) && !quoted && value == "esac")
            return close(Construct::Case);
        // An unquoted "*" anywhere among the patterns counts, as in "a|*)"; mark_choice takes it
        // for an item that matches any subject.
        if (!quoted && value == "*") top.case_matches_any = true;
        return;
    }
    // Only a command's first word can be a reserved word. A quoted one drops a pending function
    // body, as any plain command does.
    if (!first_of_command) return;
    if (quoted)
        function_body_next_ = false;
    else
        keyword(value);
}

void ShellBoundsReader::keyword(std::string_view value) {
    if (value == "{") return open(Construct::Group);
    if (value == "if") return open(Construct::If);
    if (value == "while" || value == "until" || value == "for" || value == "select") {
        open(Construct::Loop);
        frames_.back().loop = value == "while" || value == "until" ? LoopKind::While : LoopKind::For;
        return;
    }
    if (value == "case") return open(Construct::Case);
    if (value == "[[") return open(Construct::Conditional);
    if (value == "}") return close(Construct::Group);
    if (value == "fi") return close(Construct::If);
    if (value == "done") return close(Construct::Loop);
    if (value == "esac") return close(Construct::Case);
    if (value == "then" || value == "elif" || value == "else" || value == "do") {
        // A new list of the compound command that is open.
        if (frames_.back().construct != (value == "do" ? Construct::Loop : Construct::If)) followed_ = false;
        end_list();
        // pop marks Repeats from this index for a for or select.
        if (value == "do") frames_.back().body = next();
        if (value == "else") frames_.back().has_else = true;
        if (value != "do")
            start_arm(value == "then" ? ArmKind::Then : value == "elif" ? ArmKind::Elif : ArmKind::Else);
        return;
    }
    // What follows runs as a coproc, in a shell of its own.
    if (value == "coproc") {
        // The element is marked Coproc when it ends, in separator or in end_pipeline.
        list().element_separate = true;
        return;
    }
    // The prefixes of a command; "in" of a "for" on a line of its own.
    if (value == "time" || value == "function" || value == "!" || value == "in") return;
    // Any other first word is a plain command, so a "NAME ( )" that no compound follows gets no
    // function body.
    function_body_next_ = false;
}

// open() takes and resets both. A plain first word between clears only the flag, and pop uses the
// name only where the flag was set.
void ShellBoundsReader::function_defined(std::string_view name) {
    function_body_next_ = true;
    function_name_next_ = std::string(name);
}

void ShellBoundsReader::separator(std::string_view op) {
    if (frozen() || in_case_patterns()) return;
    auto& current = list();
    // Each element but the last is marked Separate at its "|", from its first command to the last
    // read; the last gets PipelineEnd in end_pipeline. E.g. "a | b": Separate on [0,1) at the "|",
    // PipelineEnd on [1,2) when the pipeline ends.
    if (op == "|" || op == "|&") {
        if (current.element_separate) mark(current.element, ShellKind::Coproc);
        mark(current.element, ShellKind::Separate);
        current.piped = true;
        current.element = next();
        current.element_separate = false;
    } else if (op == "&&" || op == "||") {
        // The pipeline after it runs only as the one before ends.
        end_pipeline();
        // It is set after end_pipeline cleared it, so it holds for the next pipeline: in "a && b",
        // [1,2) is later marked MayRun.
        list().pipeline_may_run = true;
    } else if (op == "&") {
        // The whole and-or list from its start runs apart, so its last pipeline is ended first and
        // the list restarts after it.
        end_pipeline();
        mark(current.start, ShellKind::Separate);
        end_list();
    } else {
        end_list();
    }
}

void ShellBoundsReader::open_paren() {
    // Among case patterns a "(" is the optional one before a pattern, not a subshell.
    if (frozen() || in_case_patterns()) return;
    open(Construct::Subshell);
}

void ShellBoundsReader::close_paren() {
    if (frozen()) return;
    auto& top = frames_.back();
    // This ")" ends the patterns and starts the item's body. In the case's head, before "in", a
    // ")" falls to close and loses the structure.
    if (top.construct == Construct::Case && top.case_state == CaseState::Patterns) {
        top.case_state = CaseState::Body;
        // The item's list starts here, apart from the case's head and patterns.
        end_list();
        start_arm(ArmKind::Item);
        return;
    }
    close(Construct::Subshell);
}

void ShellBoundsReader::case_item_ends(std::string_view op) {
    if (frozen()) return;
    auto& top = frames_.back();
    // A ";;" outside a case item's body loses the structure.
    if (top.construct != Construct::Case || top.case_state != CaseState::Body) {
        followed_ = false;
        return;
    }
    end_list();
    end_arm();
    // One ";&" or ";;&" in the case is enough for mark_choice to mark every item MayRun.
    top.falls_through = top.falls_through || op != ";;";
    top.case_state = CaseState::Patterns;
    top.pattern_start = true;
}

void ShellBoundsReader::open_arithmetic(std::size_t end) {
    if (frozen() || in_case_patterns()) return;
    open(Construct::Arithmetic);
    frames_.back().arithmetic_end = end;
}

void ShellBoundsReader::reached(std::size_t position) {
    // Pops each arithmetic frame on top whose "))" the reading has passed, nested ones in turn.
    while (frames_.back().construct == Construct::Arithmetic && position >= frames_.back().arithmetic_end)
        pop();
}

// Compounds still open close at the end of the text with their marks. Only an unclosed "((" or
// "[[" loses the structure.
void ShellBoundsReader::finish() {
    while (frames_.size() > 1) {
        if (frozen()) followed_ = false;
        pop();
    }
    end_pipeline();
}

void ShellBoundsReader::open(Construct construct) {
    // first and the list's positions are next(), the index the compound's first command will get.
    frames_.push_back({.construct = construct,
                       .first = next(),
                       .list = {next(), next(), false, false, next()},
                       .function_body = std::exchange(function_body_next_, false),
                       .function_name = std::exchange(function_name_next_, std::nullopt)});
}

void ShellBoundsReader::close(Construct construct) {
    // What closes another compound than the one open leaves where the shells end unknown.
    if (frames_.back().construct != construct) {
        followed_ = false;
        return;
    }
    pop();
}

void ShellBoundsReader::start_arm(ArmKind kind) {
    end_arm();
    frames_.back().arms.push_back({.kind = kind, .first = next()});
}

// kOpen marks an arm still running, so a second call keeps the end the first one set.
void ShellBoundsReader::end_arm() {
    auto& arms = frames_.back().arms;
    if (!arms.empty() && arms.back().end == kOpen) arms.back().end = next();
}

// The frame's last pipeline and arm end before it is copied, so its marks use final positions.
// closed_ is overwritten on every pop.
void ShellBoundsReader::pop() {
    end_pipeline();
    end_arm();
    const Frame frame = frames_.back();
    frames_.pop_back();
    closed_ = {.subshell = frame.construct == Construct::Subshell,
               .function_name = frame.function_body ? frame.function_name : std::nullopt};
    // A subshell runs apart from its first command to the last one read.
    if (frame.construct == Construct::Subshell) mark(frame.first, ShellKind::Separate);
    if (frame.construct == Construct::If || frame.construct == Construct::Case) mark_choice(frame);
    if (frame.construct == Construct::Loop) {
        // A for or select assigns its name before its body runs; while and until run their condition again.
        const std::size_t body = frame.loop == LoopKind::For ? frame.body : frame.first;
        // loop_has_body goes on the loop's first command, for a for or select whose body has
        // commands. While and until repeat from first, their condition included.
        if (frame.loop == LoopKind::For && body < next() && frame.first < commands_.size())
            commands_[frame.first].shells.loop_has_body = true;
        mark(body, next(), ShellKind::Repeats);
    }
    if (frame.function_body) {
        if (frame.first < commands_.size()) commands_[frame.first].shells.function_name = frame.function_name;
        mark(frame.first, ShellKind::FunctionBody);
    }
}

// An arm runs from the keyword that starts it to the next arm or the end; an if's first condition
// is in no arm.
void ShellBoundsReader::mark_choice(const Frame& frame) {
    const std::size_t end = next();
    const auto& arms = frame.arms;
    if (frame.construct == Construct::Case) {
        // An item that falls through runs the next item's list too: each list may run, or not.
        bool empty_arm = false;
        std::size_t first = end;
        for (const auto& arm : arms) {
            empty_arm = empty_arm || arm.first >= arm.end;
            if (arm.first < arm.end) first = std::min(first, arm.first);
            mark(arm.first, arm.end, frame.falls_through ? ShellKind::MayRun : ShellKind::Branch);
        }
        // With fall-through, or no item that has commands, no choice is marked. Otherwise arms is
        // not empty, since first < end needs a non-empty arm. E.g. items [1,2) and [2,3) with a
        // "*": each is a Branch, and [1,3) is a Choice.
        if (frame.falls_through || first >= end) return;
        const auto last = arms.back().end;
        mark(first, last, frame.case_matches_any && !empty_arm ? ShellKind::Choice : ShellKind::ChoiceOrNone);
        return;
    }
    // An if: each then-list against what follows it (an elif's condition and
    // the lists after it, or the else-list), innermost first.
    for (std::size_t i = arms.size(); i-- > 0;) {
        if (arms[i].kind != ArmKind::Then) continue;
        const bool has_alternative = i + 1 < arms.size();
        const std::size_t then_end = has_alternative ? arms[i + 1].first : end;
        const bool then_empty = arms[i].first >= then_end;
        const bool alternative_empty = !has_alternative || arms[i + 1].first >= end;
        mark(arms[i].first, then_end, ShellKind::Branch);
        if (has_alternative) mark(arms[i + 1].first, end, ShellKind::Branch);
        const bool exhaustive = has_alternative && !then_empty && !alternative_empty;
        mark(arms[i].first, end, exhaustive ? ShellKind::Choice : ShellKind::ChoiceOrNone);
    }
}

// Ends the top frame's element and pipeline and restarts both at next(). The and-or list start
// stays unless end_list moves it.
void ShellBoundsReader::end_pipeline() {
    auto& current = list();
    if (current.element_separate) mark(current.element, ShellKind::Coproc);
    if (current.piped) mark(current.element, ShellKind::PipelineEnd);
    if (current.pipeline_may_run) mark(current.pipeline, next(), ShellKind::MayRun);
    current.piped = false;
    current.element = next();
    current.element_separate = false;
    current.pipeline = next();
    current.pipeline_may_run = false;
}

void ShellBoundsReader::end_list() {
    end_pipeline();
    list().start = next();
}

void ShellBoundsReader::mark(std::size_t first, ShellKind kind) { mark(first, commands_.size(), kind); }

void ShellBoundsReader::mark(std::size_t first, std::size_t end, ShellKind kind) {
    // A range with no command in it, or one past what is read, marks nothing. Otherwise each mark
    // adds one start and one end, so marks nest like brackets.
    if (first >= end || end > commands_.size()) return;
    commands_[first].shells.starts.push_back(kind);
    ++commands_[end - 1].shells.ends;
}

}  // namespace engine::terminal::permissions
