#include "engine/terminal/permissions/shell_bounds.hpp"

#include <utility>

namespace engine::terminal::permissions {

ShellBoundsReader::ShellBoundsReader(std::vector<SimpleCommand>& commands) : commands_(commands) {
    frames_.push_back({.construct = Construct::Text, .first = next(), .list = {next(), next()}});
}

bool ShellBoundsReader::frozen() const {
    const auto construct = frames_.back().construct;
    return construct == Construct::Arithmetic || construct == Construct::Conditional;
}

bool ShellBoundsReader::in_case_patterns() const {
    const auto& top = frames_.back();
    return top.construct == Construct::Case && top.case_state != CaseState::Body;
}

bool ShellBoundsReader::in_arithmetic() const { return frames_.back().construct == Construct::Arithmetic; }

void ShellBoundsReader::word(std::string_view value, bool quoted, bool first_of_command) {
    auto& top = frames_.back();
    if (top.construct == Construct::Arithmetic) return;
    if (top.construct == Construct::Conditional) {
        if (!quoted && value == "]]") close(Construct::Conditional);
        return;
    }
    if (in_case_patterns()) {
        if (top.case_state == CaseState::Subject) {
            if (!quoted && value == "in") {
                top.case_state = CaseState::Patterns;
                top.pattern_start = true;
            }
            return;
        }
        // "esac" ends the case only before a pattern ("a|esac)" is one).
        if (std::exchange(top.pattern_start, false) && !quoted && value == "esac") close(Construct::Case);
        return;
    }
    if (!first_of_command) return;
    if (quoted)
        function_body_next_ = false;
    else
        keyword(value);
}

void ShellBoundsReader::keyword(std::string_view value) {
    if (value == "{") return open(Construct::Group);
    if (value == "if") return open(Construct::If);
    if (value == "while" || value == "until" || value == "for" || value == "select")
        return open(Construct::Loop);
    if (value == "case") return open(Construct::Case);
    if (value == "[[") return open(Construct::Conditional);
    if (value == "}") return close(Construct::Group);
    if (value == "fi") return close(Construct::If);
    if (value == "done") return close(Construct::Loop);
    if (value == "esac") return close(Construct::Case);
    if (value == "then" || value == "elif" || value == "else" || value == "do") {
        // A new list of the compound command that is open.
        if (frames_.back().construct != (value == "do" ? Construct::Loop : Construct::If)) followed_ = false;
        return end_list();
    }
    // What follows runs as a coproc, in a shell of its own.
    if (value == "coproc") {
        list().element_separate = true;
        return;
    }
    // The prefixes of a command; "in" of a "for" on a line of its own.
    if (value == "time" || value == "function" || value == "!" || value == "in") return;
    function_body_next_ = false;
}

void ShellBoundsReader::function_defined() { function_body_next_ = true; }

void ShellBoundsReader::separator(std::string_view op) {
    if (frozen() || in_case_patterns()) return;
    auto& current = list();
    if (op == "|" || op == "|&") {
        if (current.element_separate) mark(current.element, ShellKind::Separate);
        mark(current.element, ShellKind::Separate);
        current.piped = true;
        current.element = next();
        current.element_separate = false;
    } else if (op == "&&" || op == "||") {
        end_pipeline();
    } else if (op == "&") {
        end_pipeline();
        mark(current.start, ShellKind::Separate);
        end_list();
    } else {
        end_list();
    }
}

void ShellBoundsReader::open_paren() {
    if (frozen() || in_case_patterns()) return;
    open(Construct::Subshell);
}

void ShellBoundsReader::close_paren() {
    if (frozen()) return;
    auto& top = frames_.back();
    if (top.construct == Construct::Case && top.case_state == CaseState::Patterns) {
        top.case_state = CaseState::Body;
        return;
    }
    close(Construct::Subshell);
}

void ShellBoundsReader::case_item_ends() {
    if (frozen()) return;
    auto& top = frames_.back();
    if (top.construct != Construct::Case || top.case_state != CaseState::Body) {
        followed_ = false;
        return;
    }
    end_list();
    top.case_state = CaseState::Patterns;
    top.pattern_start = true;
}

void ShellBoundsReader::open_arithmetic(std::size_t end) {
    if (frozen() || in_case_patterns()) return;
    open(Construct::Arithmetic);
    frames_.back().arithmetic_end = end;
}

void ShellBoundsReader::reached(std::size_t position) {
    while (frames_.back().construct == Construct::Arithmetic && position >= frames_.back().arithmetic_end)
        pop();
}

void ShellBoundsReader::finish() {
    while (frames_.size() > 1) {
        if (frozen()) followed_ = false;
        pop();
    }
    end_pipeline();
}

void ShellBoundsReader::open(Construct construct) {
    frames_.push_back({.construct = construct,
                       .first = next(),
                       .list = {next(), next()},
                       .function_body = std::exchange(function_body_next_, false)});
}

void ShellBoundsReader::close(Construct construct) {
    // What closes another compound than the one open leaves where the shells end unknown.
    if (frames_.back().construct != construct) {
        followed_ = false;
        return;
    }
    pop();
}

void ShellBoundsReader::pop() {
    end_pipeline();
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame.construct == Construct::Subshell) mark(frame.first, ShellKind::Separate);
    if (frame.function_body) mark(frame.first, ShellKind::FunctionBody);
}

void ShellBoundsReader::end_pipeline() {
    auto& current = list();
    if (current.element_separate) mark(current.element, ShellKind::Separate);
    if (current.piped) mark(current.element, ShellKind::PipelineEnd);
    current.piped = false;
    current.element = next();
    current.element_separate = false;
}

void ShellBoundsReader::end_list() {
    end_pipeline();
    list().start = next();
}

void ShellBoundsReader::mark(std::size_t first, ShellKind kind) {
    if (first >= commands_.size()) return;
    commands_[first].shells.starts.push_back(kind);
    ++commands_.back().shells.ends;
}

}  // namespace engine::terminal::permissions
