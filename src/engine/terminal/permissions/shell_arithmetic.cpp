#include "engine/terminal/permissions/shell_arithmetic.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/terminal/permissions/shell_names.hpp"
#include "engine/terminal/permissions/shell_values.hpp"
#include "engine/terminal/permissions/substitution_end.hpp"

namespace engine::terminal::permissions {
namespace {

using Number = std::int64_t;
using Value = std::optional<Number>;  // none: not known

// bash's MAX_EXPR_RECURSION_LEVEL: variables whose values name each other.
constexpr int kMaxDepth = 1024;

// Whether the text being read is evaluated: surely, maybe, or not at all
// (what &&, || and ?: pass over, which is only read).
enum class Mode { Evaluate, Maybe, Skip };

Mode weaker(Mode a, Mode b) { return std::max(a, b); }

Number wrapped(std::uint64_t bits) { return static_cast<Number>(bits); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Stands, in an expanded text, for a number an expansion gave that is not known.
constexpr char kUnknownNumber = '\x01';

bool is_decimal(std::string_view text) {
    if (text.starts_with('-')) text.remove_prefix(1);
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// What the values of a variable's cases hold, which reading them copies.
std::size_t held_bytes(const VariableCases& cases) {
    std::size_t bytes = 0;
    for (const auto& value : cases.values) bytes += value.size();
    return bytes;
}

// What a variable of the expression stands for: its name and, for an array
// element, the subscript's number (none: not known) or an associative array's key.
struct Place {
    std::string name;
    bool element = false;
    Value index;
    std::optional<std::string> key;
};

class Evaluator {
public:
    Evaluator(std::string_view text, ShellValues& values, Mode mode, int depth)
        : text_(text), values_(values), mode_(mode), depth_(depth) {}

    // The whole text as one expression; none where it is not known or fails.
    Value run() {
        if (depth_ > kMaxDepth) return fail();
        skip_blanks();
        if (at_end()) return 0;
        auto value = comma();
        if (!failed_ && !at_end()) return fail();
        return failed_ ? std::nullopt : value;
    }
    bool failed() const { return failed_; }
    // Whether it may have failed before its end: what it assigns after may not be assigned.
    bool may_have_failed() const { return may_have_failed_; }

private:
    bool at_end() const { return pos_ >= text_.size(); }

    void skip_blanks() {
        while (!at_end() && is_blank(text_[pos_])) ++pos_;
    }

    // Reads `op` where it stands next, unless the character after it makes
    // it another operator (one of `not_before`).
    bool take(std::string_view op, std::string_view not_before = {}) {
        if (failed_) return false;
        skip_blanks();
        if (!text_.substr(pos_).starts_with(op)) return false;
        if (pos_ + op.size() < text_.size() && not_before.contains(text_[pos_ + op.size()])) return false;
        pos_ += op.size();
        pay(op.size());
        return true;
    }

    Value fail() {
        failed_ = true;
        return std::nullopt;
    }

    void pay(std::size_t units) {
        if (values_.budget() && !values_.budget()->charge(units)) failed_ = true;
    }

    Value comma() {
        auto value = assignment();
        while (take(",")) value = assignment();
        return value;
    }

    Value assignment() {
        lvalue_.reset();
        auto value = conditional();
        if (failed_) return std::nullopt;
        skip_blanks();
        static constexpr std::array<std::string_view, 11> kAssignments = {
            "<<=", ">>=", "*=", "/=", "%=", "+=", "-=", "&=", "^=", "|=", "="};
        for (const auto op : kAssignments) {
            if (!text_.substr(pos_).starts_with(op) || (op == "=" && text_.substr(pos_).starts_with("==")))
                continue;
            // Only a variable, as the last thing read, is assigned.
            if (!lvalue_) return fail();
            auto place = std::move(*lvalue_);
            pos_ += op.size();
            auto right = assignment();
            if (failed_) return std::nullopt;
            if (op != "=") right = binary(op.substr(0, op.size() - 1), value, right);
            if (failed_) return std::nullopt;
            store(place, right);
            lvalue_.reset();
            return right;
        }
        return value;
    }

    Value conditional() {
        auto test = logical_or();
        if (!take("?")) return test;
        const Mode mode = mode_;
        mode_ = branch_mode(mode, test, true);
        auto yes = comma();
        if (!take(":")) return fail();
        mode_ = branch_mode(mode, test, false);
        auto no = conditional();
        mode_ = mode;
        lvalue_.reset();
        if (!test) return std::nullopt;
        return *test ? yes : no;
    }

    // The mode of an operand evaluated only where `test` is `when` (true: not zero).
    static Mode branch_mode(Mode mode, Value test, bool when) {
        if (!test) return weaker(mode, Mode::Maybe);
        return (*test != 0) == when ? mode : Mode::Skip;
    }

    Value logical_or() {
        auto left = logical_and();
        while (take("||")) {
            const Mode mode = std::exchange(mode_, branch_mode(mode_, left, false));
            auto right = logical_and();
            mode_ = mode;
            lvalue_.reset();
            if (left && *left) {
                left = 1;
            } else {
                left = left && right ? Value(*right != 0) : std::nullopt;
            }
        }
        return left;
    }

    Value logical_and() {
        auto left = operators(0);
        while (take("&&")) {
            const Mode mode = std::exchange(mode_, branch_mode(mode_, left, true));
            auto right = operators(0);
            mode_ = mode;
            lvalue_.reset();
            if (left && !*left) {
                left = 0;
            } else {
                left = left && right ? Value(*right != 0) : std::nullopt;
            }
        }
        return left;
    }

    // The binary operators from | down to *, level by level, each beside the
    // characters after it that make it another operator.
    struct Operator {
        std::string_view op;
        std::string_view not_before;
    };
    static constexpr std::array<std::array<Operator, 4>, 8> kLevels = {{
        {{{"|", "|="}}},
        {{{"^", "="}}},
        {{{"&", "&="}}},
        {{{"==", ""}, {"!=", ""}}},
        {{{"<=", ""}, {">=", ""}, {"<", "<="}, {">", ">="}}},
        {{{"<<", "="}, {">>", "="}}},
        {{{"+", "="}, {"-", "="}}},
        {{{"*", "*="}, {"/", "="}, {"%", "="}}},
    }};

    Value operators(std::size_t level) {
        if (level == kLevels.size()) return power();
        auto left = operators(level + 1);
        while (!failed_) {
            const auto found = std::ranges::find_if(
                kLevels[level], [&](const Operator& o) { return !o.op.empty() && take(o.op, o.not_before); });
            if (found == kLevels[level].end()) return left;
            auto right = operators(level + 1);
            left = binary(found->op, left, right);
            lvalue_.reset();
        }
        return std::nullopt;
    }

    Value power() {
        auto base = unary();
        if (!take("**", "=")) return base;
        lvalue_.reset();
        auto exponent = power();
        lvalue_.reset();
        return binary("**", base, exponent);
    }

    Value unary() {
        skip_blanks();
        if (at_end()) return fail();
        const char c = text_[pos_];
        const char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        if ((c == '+' || c == '-') && next == c) return prefix_step(c == '+' ? 1 : -1);
        if (c == '!' && next != '=') {
            ++pos_;
            auto value = unary();
            lvalue_.reset();
            return value ? Value(!*value) : std::nullopt;
        }
        if (c == '~' || c == '-' || c == '+') {
            ++pos_;
            auto value = unary();
            lvalue_.reset();
            if (!value) return std::nullopt;
            if (c == '~') return ~*value;
            return c == '-' ? wrapped(0 - static_cast<std::uint64_t>(*value)) : *value;
        }
        return primary();
    }

    Value prefix_step(int step) {
        pos_ += 2;
        skip_blanks();
        auto place = read_place();
        if (!place) return fail();
        auto value = read(*place);
        if (value) value = wrapped(static_cast<std::uint64_t>(*value) + static_cast<std::uint64_t>(step));
        store(*place, value);
        return value;
    }

    Value primary() {
        const char c = text_[pos_];
        if (c == kUnknownNumber) {
            ++pos_;
            return std::nullopt;
        }
        if (c == '(') {
            ++pos_;
            auto value = comma();
            if (!take(")")) return fail();
            lvalue_.reset();
            return value;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) return number();
        auto place = read_place();
        if (!place) return fail();
        // A variable assigned with "=" is not read first.
        skip_blanks();
        const auto rest = text_.substr(pos_);
        const bool assigned = rest.starts_with('=') && !rest.starts_with("==");
        const bool steps = rest.starts_with("++") || rest.starts_with("--");
        auto value = assigned ? Value(0) : read(*place);
        if (steps) {
            const int step = rest.starts_with("++") ? 1 : -1;
            pos_ += 2;
            store(*place,
                  value
                      ? Value(wrapped(static_cast<std::uint64_t>(*value) + static_cast<std::uint64_t>(step)))
                      : std::nullopt);
            lvalue_.reset();
            return value;
        }
        lvalue_ = std::move(*place);
        return value;
    }

    // NAME or NAME[subscript].
    std::optional<Place> read_place() {
        if (at_end() || !is_name_start(text_[pos_])) return std::nullopt;
        const std::size_t start = pos_;
        while (!at_end() && is_name_char(text_[pos_])) ++pos_;
        Place place{.name = std::string(text_.substr(start, pos_ - start))};
        pay(place.name.size());
        if (at_end() || text_[pos_] != '[') return place;
        // The subscript ends at its matching "]".
        int open = 0;
        std::size_t end = pos_;
        for (; end < text_.size(); ++end) {
            if (text_[end] == '[') ++open;
            if (text_[end] == ']' && --open == 0) break;
        }
        if (end == text_.size()) return std::nullopt;
        const auto subscript = text_.substr(pos_ + 1, end - pos_ - 1);
        pos_ = end + 1;
        place.element = true;
        if (values_.may_have(place.name) & attribute::kAssociativeArray) {
            if (values_.surely_has(place.name) & attribute::kAssociativeArray)
                place.key = std::string(subscript);
        } else {
            Evaluator inner(subscript, values_, mode_, depth_ + 1);
            place.index = inner.run();
            if (inner.failed()) failed_ = failed_ || mode_ != Mode::Skip;
        }
        return place;
    }

    // Whether the place is what "$NAME" reads, is not, or may be.
    std::optional<bool> is_first_element(const Place& place) const {
        if (!place.element) return true;
        if (place.key) return *place.key == "0";
        if (!place.index || *place.index < 0) return std::nullopt;
        return *place.index == 0;
    }

    Value read(const Place& place) {
        if (mode_ == Mode::Skip) return 0;
        if (is_first_element(place) != true) return std::nullopt;
        const auto cases = values_.cases_of(place.name);
        pay(held_bytes(cases));
        if (failed_) return std::nullopt;
        if (cases.unknown && !cases.numbers) {
            // A value not known may be an expression that assigns anything, or one that fails.
            values_.may_hold_numbers();
            may_have_failed_ = true;
            return std::nullopt;
        }
        Value only;
        bool first = true;
        bool known = !cases.unknown && !cases.numbers;
        auto take_case = [&](Value value) {
            if (first) only = value;
            known = known && value && (first || only == value);
            first = false;
        };
        if (cases.unset) take_case(0);
        const Mode mode = cases.values.size() + cases.unset > 1 ? weaker(mode_, Mode::Maybe) : mode_;
        for (const auto& value : cases.values) {
            Evaluator inner(value, values_, mode, depth_ + 1);
            auto number = inner.run();
            if (inner.failed() && mode == Mode::Evaluate) return fail();
            may_have_failed_ = may_have_failed_ || inner.failed() || inner.may_have_failed();
            take_case(number);
        }
        return known ? only : std::nullopt;
    }

    void store(const Place& place, Value value) {
        if (mode_ == Mode::Skip || failed_) return;
        const auto first = is_first_element(place);
        if (first == false) return;
        VariableCases assigned = value ? VariableCases{.values = {std::to_string(*value)}}
                                       : VariableCases{.unknown = true, .numbers = true};
        if (mode_ == Mode::Maybe || may_have_failed_ || !first)
            assigned = joined(values_.cases_of(place.name), assigned);
        values_.assign_cases(place.name, assigned);
    }

    Value number() {
        const std::size_t start = pos_;
        while (!at_end() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '#' ||
                             text_[pos_] == '@' || text_[pos_] == '_'))
            ++pos_;
        pay(pos_ - start);
        auto value = arithmetic_constant(text_.substr(start, pos_ - start));
        if (!value) return fail();
        return value;
    }

    Value binary(std::string_view op, Value left, Value right) {
        if (failed_) return std::nullopt;
        // What is not evaluated reports no error.
        const bool divides = op == "/" || op == "%";
        if (divides && right == 0 && mode_ != Mode::Skip)
            return mode_ == Mode::Evaluate ? fail() : std::nullopt;
        if (op == "**" && right && *right < 0 && mode_ != Mode::Skip)
            return mode_ == Mode::Evaluate ? fail() : std::nullopt;
        if (!left || !right || (divides && *right == 0) || (op == "**" && *right < 0)) return std::nullopt;
        const Number a = *left, b = *right;
        const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        constexpr Number kMin = std::numeric_limits<Number>::min();
        if (op == "+") return wrapped(ua + ub);
        if (op == "-") return wrapped(ua - ub);
        if (op == "*") return wrapped(ua * ub);
        if (op == "/") return a == kMin && b == -1 ? kMin : a / b;
        if (op == "%") return a == kMin && b == -1 ? 0 : a % b;
        // The processor takes a shift's count modulo 64, as bash's does.
        if (op == "<<") return wrapped(ua << (ub & 63));
        if (op == ">>") return a >> (ub & 63);
        if (op == "<") return a < b;
        if (op == ">") return a > b;
        if (op == "<=") return a <= b;
        if (op == ">=") return a >= b;
        if (op == "==") return a == b;
        if (op == "!=") return a != b;
        if (op == "&") return a & b;
        if (op == "^") return a ^ b;
        if (op == "|") return a | b;
        std::uint64_t result = 1, square = ua;
        for (auto exponent = ub; exponent; exponent >>= 1) {
            if (exponent & 1) result *= square;
            square *= square;
        }
        return wrapped(result);
    }

    std::string_view text_;
    ShellValues& values_;
    Mode mode_;
    int depth_;
    std::size_t pos_ = 0;
    bool failed_ = false;
    bool may_have_failed_ = false;
    // The variable the last primary named, where no operator has applied to it since.
    std::optional<Place> lvalue_;
};

}  // namespace

// The text of "$(( ))", "(( ))" or a subscript once bash has expanded it, as
// inside double quotes: "$NAME", "${NAME}" and "$N" replaced by their values,
// an inner "$(( ))" by its number, a number not known by kUnknownNumber;
// none where an expansion is not known (a substitution, another form, a value
// not known that may be more than a number).
std::optional<std::string> expanded(std::string_view text, ShellValues& values, Mode mode) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (values.budget() && !values.budget()->charge(1)) return std::nullopt;
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"') continue;
        if (c == '\\') {
            if (std::string_view("$`\"\\").contains(next)) {
                out += next;
                ++i;
            } else if (next != '\n') {
                out += c;
            } else {
                ++i;
            }
            continue;
        }
        if (c == '`') return std::nullopt;
        if (c != '$') {
            out += c;
            continue;
        }
        if (text.substr(i).starts_with("$((")) {
            const auto end = substitution_end(text, i + 1);
            if (!end || !text.substr(0, *end).ends_with("))")) return std::nullopt;
            const auto inner_text = expanded(text.substr(i + 3, *end - i - 5), values, mode);
            if (!inner_text) return std::nullopt;
            Evaluator nested(*inner_text, values, mode, 0);
            const auto number = nested.run();
            if (nested.failed()) return std::nullopt;
            out += number ? std::to_string(*number) : std::string(1, kUnknownNumber);
            i = *end - 1;
            continue;
        }
        std::string name;
        std::size_t end = i + 1;
        if (next == '{') {
            const auto close = text.find('}', i);
            if (close == std::string_view::npos) return std::nullopt;
            name = std::string(text.substr(i + 2, close - i - 2));
            end = close + 1;
        } else if (std::isdigit(static_cast<unsigned char>(next))) {
            name = std::string(1, next);
            end = i + 2;
        } else if (is_name_start(next)) {
            while (end < text.size() && is_name_char(text[end])) ++end;
            name = std::string(text.substr(i + 1, end - i - 1));
        } else if (std::string_view("#?$!").contains(next)) {
            out += kUnknownNumber;
            ++i;
            continue;
        } else {
            return std::nullopt;
        }
        const bool digits =
            !name.empty() && std::ranges::all_of(name, [](char d) { return d >= '0' && d <= '9'; });
        if (!is_name(name) && !digits) return std::nullopt;
        const auto cases = values.cases_of(name);
        const bool one = !cases.unknown && cases.values.size() + cases.unset == 1;
        if (one) {
            out += cases.unset ? std::string() : cases.values.front();
        } else if (std::ranges::all_of(cases.values, is_decimal) && (!cases.unknown || cases.numbers)) {
            out += kUnknownNumber;
        } else {
            return std::nullopt;
        }
        i = end - 1;
    }
    return out;
}

namespace {

Mode mode_of(Evaluation evaluation) { return evaluation == Evaluation::Surely ? Mode::Evaluate : Mode::Maybe; }

ArithmeticResult evaluate_once(std::string_view text, ShellValues& values, Evaluation evaluation) {
    Evaluator evaluator(text, values, mode_of(evaluation), 0);
    auto value = evaluator.run();
    return {value, evaluator.failed()};
}

ArithmeticResult evaluate_text_once(std::string_view text, ShellValues& values, Evaluation evaluation) {
    const Mode mode = mode_of(evaluation);
    const auto expanded_text = expanded(text, values, mode);
    // What is not known may be an expression that assigns anything a number.
    if (!expanded_text) {
        values.may_hold_numbers();
        return {};
    }
    Evaluator evaluator(*expanded_text, values, mode, 0);
    auto value = evaluator.run();
    return {value, evaluator.failed()};
}

// One text is evaluated no more often than this, once for each case its names may be in.
constexpr std::size_t kMaxCaseEvaluations = 64;

// The first name the text reads (NAME, $NAME, ${NAME} or $N), or that a value
// it reads holds in turn, that may be in several cases, each of them known
// (unset counts as one); none where there is none. The text and the values
// looked through are paid from the budget.
std::optional<std::string> name_in_cases(std::string_view text, const ShellValues& values) {
    std::deque<std::string> held{std::string(text)};
    std::unordered_set<std::string> seen;
    for (std::size_t next = 0; next < held.size(); ++next) {
        const std::string_view scanned = held[next];
        if (values.budget() && !values.budget()->charge(scanned.size())) return std::nullopt;
        for (std::size_t i = 0; i < scanned.size();) {
            const char c = scanned[i];
            std::string name;
            if (std::isdigit(static_cast<unsigned char>(c)) && i > 0 && scanned[i - 1] == '$') {
                name = std::string(1, c);
                ++i;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // A constant: its digits of a high base are no names.
                while (i < scanned.size() && (is_name_char(scanned[i]) || scanned[i] == '#' || scanned[i] == '@'))
                    ++i;
                continue;
            } else if (is_name_start(c)) {
                const std::size_t start = i;
                while (i < scanned.size() && is_name_char(scanned[i])) ++i;
                name = std::string(scanned.substr(start, i - start));
            } else {
                ++i;
                continue;
            }
            if (!seen.insert(name).second) continue;
            auto cases = values.cases_of(name);
            if (values.budget() && !values.budget()->charge(held_bytes(cases))) return std::nullopt;
            if (cases.unknown) continue;
            if (cases.values.size() + cases.unset > 1) return name;
            // A value is read as an expression of its own.
            if (cases.values.size() == 1) held.push_back(std::move(cases.values.front()));
        }
    }
    return std::nullopt;
}

// `evaluate` once for each case of a name the text reads that may be in
// several (name_in_cases), each time in a copy of the values where the name
// holds that case, the values then what any of the copies made of them: so a
// result is known for each case, not only where every case agrees. Past
// kMaxCaseEvaluations in all (`evaluations`: those each case here stands
// for), the cases of the names left are read together. Once the budget is
// spent (or the run stopped) the line is not read to its end: no case after is read.
template <class Evaluate>
ArithmeticResult by_cases(std::string_view text, ShellValues& values, const Evaluate& evaluate,
                          std::size_t evaluations = 1) {
    const auto spent = [&] { return values.budget() && values.budget()->spent(); };
    if (spent()) return evaluate(values);
    const auto name = name_in_cases(text, values);
    if (!name) return evaluate(values);
    const auto cases = values.cases_of(*name);
    const std::size_t count = cases.values.size() + (cases.unset ? 1 : 0);
    if (evaluations * count > kMaxCaseEvaluations) return evaluate(values);
    std::optional<ShellValues> together;
    ArithmeticResult result;
    const auto each = [&](std::optional<std::string> value) {
        if (together && spent()) return;
        auto copy = values.copy_within_bound();
        copy.take_case(*name, std::move(value));
        const auto made = by_cases(text, copy, evaluate, evaluations * count);
        if (!together) {
            result = made;
            together = std::move(copy);
            return;
        }
        if (result.value != made.value) result.value.reset();
        result.failed = result.failed && made.failed;
        together->may_instead_hold(copy);
    };
    if (cases.unset) each(std::nullopt);
    for (const auto& value : cases.values) each(value);
    values = std::move(*together);
    return result;
}

}  // namespace

ArithmeticResult evaluate_arithmetic_text(std::string_view text, ShellValues& values, Evaluation evaluation) {
    return by_cases(text, values,
                    [&](ShellValues& each) { return evaluate_text_once(text, each, evaluation); });
}

ArithmeticResult evaluate_arithmetic(std::string_view text, ShellValues& values, Evaluation evaluation) {
    return by_cases(text, values, [&](ShellValues& each) { return evaluate_once(text, each, evaluation); });
}

// A constant as bash's strlong reads it; none where bash fails.
std::optional<std::int64_t> arithmetic_constant(std::string_view digits) {
    unsigned base = 10;
    bool based = false;
    if (digits.starts_with('0')) {
        digits.remove_prefix(1);
        if (digits.empty()) return 0;
        base = 8;
        if (digits.starts_with('x') || digits.starts_with('X')) {
            base = 16;
            digits.remove_prefix(1);
        }
        based = true;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        char c = digits[i];
        if (c == '#') {
            if (based || value < 2 || value > 64) return std::nullopt;
            base = static_cast<unsigned>(value);
            value = 0;
            based = true;
            if (i + 1 == digits.size()) return std::nullopt;
            continue;
        }
        unsigned digit = 0;
        if (std::isdigit(static_cast<unsigned char>(c)))
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'z')
            digit = static_cast<unsigned>(c - 'a') + 10;
        else if (c >= 'A' && c <= 'Z')
            digit = static_cast<unsigned>(c - 'A') + (base <= 36 ? 10 : 36);
        else if (c == '@')
            digit = 62;
        else
            digit = 63;
        if (digit >= base) return std::nullopt;
        value = value * base + digit;
    }
    return wrapped(value);
}

// Read in one pass: the values are those of the variable being assigned.
std::optional<std::string> integer_value(std::string_view text, ShellValues& values) {
    const auto result = evaluate_once(text, values, Evaluation::Surely);
    if (!result.value) return std::nullopt;
    return std::to_string(*result.value);
}

}  // namespace engine::terminal::permissions
