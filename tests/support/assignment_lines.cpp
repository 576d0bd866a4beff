#include "support/assignment_lines.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {
namespace {

// How far a value is followed: Exact, then Cases, then Any.
Expect weaker(Expect a, Expect b) {
    if (a == Expect::Presence || b == Expect::Presence) return Expect::Any;
    return std::max(a, b);
}

// The names a line assigns in plain forms, the array, the nameref, and those
// bash gives values of its own or that hold process ids and descriptors.
constexpr std::array<std::string_view, 4> kPlain = {"D", "E", "F", "G"};
constexpr std::size_t kMaxParts = 3;

class AssignmentWriter {
public:
    explicit AssignmentWriter(const Choose& choose) : choose_(choose) {
        for (const auto name : kPlain) levels_[std::string(name)] = Expect::Exact;
        for (const auto* name : {"a", "r", "MAPFILE", "1", "2", "PWD"}) levels_[name] = Expect::Exact;
        // bash may give these values of its own: the reading does not know them.
        for (const auto* name : {"REPLY", "OPTARG"}) levels_[name] = Expect::Any;
        for (const auto* name : {"N", "N_PID", "fd", "pid"}) levels_[name] = Expect::Presence;
    }

    AssignmentLine line() {
        std::string out;
        const std::size_t count = 1 + pick(6);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) out += pick(3) ? "; " : "\n";
            out += statement(true);
        }
        AssignmentLine line{std::move(out), {}, parts_};
        for (const auto& [name, level] : levels_) line.names[name] = level;
        // A nameref reads what it refers to.
        if (reference_) line.names["r"] = levels_[*reference_];
        return line;
    }

private:
    std::size_t pick(std::size_t n) { return choose_(n) % n; }

    template <std::size_t N>
    std::string one_of(const std::array<std::string_view, N>& choices) {
        return std::string(choices[pick(N)]);
    }

    // A name a plain assignment may take: not readonly, not integer (whose
    // text bash fails on, ending the line).
    std::string writable() {
        std::vector<std::string> names;
        for (const auto name : kPlain)
            if (!fixed_.contains(std::string(name))) names.emplace_back(name);
        if (names.empty()) return "E9";
        return names[pick(names.size())];
    }

    // How far a name is followed; one the generator does not probe (the
    // spare name `writable` gives) is not added.
    Expect level_of(const std::string& name) const {
        const auto found = levels_.find(name);
        return found == levels_.end() ? Expect::Any : found->second;
    }

    // A name read by an expansion, with how far it is followed.
    std::string read_name(Expect& level) {
        static constexpr std::array<std::string_view, 10> kRead = {"D", "E", "F", "G",   "a",
                                                                   "r", "1", "2", "PWD", "REPLY"};
        std::string name = one_of(kRead);
        level = weaker(level, level_of(name));
        read_.insert(name);
        if (name == "r" && reference_) {
            level = weaker(level, levels_[*reference_]);
            read_.insert(*reference_);
        }
        return name;
    }

    std::string computed() {
        if (parts_ == kMaxParts) return "/tmp/plain";
        read_output_ = true;
        return "$(printf %s \"$VT_OUT" + std::to_string(++parts_) + "\")";
    }

    // A value for an assignment, and how far the reading follows it.
    std::string value(Expect& level) {
        static constexpr std::array<std::string_view, 6> kText = {"/tmp/x", "'a b'", "\"\"",
                                                                  "x",      "'*'",   "abc"};
        switch (pick(14)) {
            case 0:
            case 1:
                return computed();
            case 2:
                return "\"$" + read_name(level) + "\"";
            case 3:
                return "${" + read_name(level) + ":-/w}";
            case 4:
                return "\"${" + read_name(level) + "-w}\"";
            case 5:
                return "${" + read_name(level) + ":+set}";
            case 6:
                return "\"${" + read_name(level) + "+set}\"";
            case 7:
                return "\"${" + read_name(level) + "%\"x\"}\"";
            case 8:
                return "\"${" + read_name(level) + "#\\/}\"";
            case 9:
                return "\"${" + read_name(level) + (pick(2) ? ":1:2}\"" : "::3}\"");
            case 10:
                return "$((" + std::string(pick(2) ? "1 + 2" : "010 * 2") + "))";
            case 11:
                return "~/x";
            default:
                return one_of(kText);
        }
    }

    void written(const std::string& name, Expect level) {
        // After text the reading cannot see ran, a variable may have been
        // made readonly or integer: what is assigned later is not followed either.
        if (anything_ran_) level = weaker(level, Expect::Any);
        const auto& target = name == "r" && reference_ ? *reference_ : name;
        written_.insert(target);
        if (levels_.contains(target)) levels_[target] = level;
        if (read_branched())
            branched_.insert(target);
        else
            branched_.erase(target);
        if (read_output_ || std::ranges::any_of(read_, [&](const auto& read) { return outputs_.contains(read); }))
            outputs_.insert(target);
        else
            outputs_.erase(target);
    }

    // Whether one of the names read since `read_` was cleared may hold what it
    // holds as the way a condition went.
    bool read_branched() const {
        return std::ranges::any_of(read_, [&](const std::string& name) { return branched_.contains(name); });
    }

    void numbers_anywhere() {
        for (auto& [name, level] : levels_)
            if (level != Expect::Presence) level = Expect::Any;
    }

    void all_any() {
        numbers_anywhere();
        anything_ran_ = true;
    }

    // What runs or not, or one way or another: each name then holds what one
    // of the ways left it, each as far as followed as the least of them.
    using Levels = std::map<std::string, Expect>;
    void either(const Levels& one, const Levels& other) {
        for (auto& [name, level] : levels_)
            if (level != Expect::Presence) level = weaker(one.at(name), other.at(name));
    }

    // One statement; `top`: not inside a condition of its own.
    std::string statement(bool top) {
        read_.clear();
        read_output_ = false;
        switch (pick(top ? 21 : 17)) {
            case 0:
            case 1:
            case 2:
                return assignment();
            case 3:
            case 4:
                return declaration();
            case 5:
                return unsetting();
            case 6:
                return input();
            case 7:
                return printing();
            case 8:
                return arithmetic();
            case 9:
                return loop();
            case 10:
                return prefixed();
            case 11:
                return descriptors();
            case 12:
                return positional();
            case 13:
                return folder();
            case 14:
                return apart();
            case 15:
                return function();
            case 16:
                return in_order();
            default:
                return condition();
        }
    }

    std::string assignment() {
        Expect level = Expect::Exact;
        const auto name = writable();
        const bool appends = pick(4) == 0;
        const auto text = value(level);
        if (appends) {
            // The reading keeps each name's cases apart: what joins two that
            // a condition set may hold a combination no run makes.
            if (read_branched() && branched_.contains(name)) level = weaker(level, Expect::Cases);
            read_.insert(name);
        }
        written(name, appends ? weaker(level, level_of(name)) : level);
        return name + (appends ? "+=" : "=") + text;
    }

    std::string declaration() {
        static constexpr std::array<std::string_view, 5> kBuiltins = {"declare", "typeset", "export",
                                                                      "readonly", "local"};
        static constexpr std::array<std::string_view, 12> kOptions = {
            "", "-x ", "+x ", "-g ", "-t ", "-- ", "-p ", "-l ", "-u ", "-c ", "-f ", "-x -- "};
        const auto builtin = one_of(kBuiltins);
        const auto name = writable();
        if (builtin == "local") return "local " + name + "=/tmp/local";  // fails outside a function
        if (pick(6) == 0) return nameref(builtin);
        if (builtin == "export" && pick(3) == 0) return "export -n " + name + (pick(2) ? "" : "=/tmp/n");
        if (builtin == "readonly" && pick(2)) return "readonly -p";
        if (builtin == "declare" && pick(4) == 0) return attributed(name);
        std::string options = builtin == "declare" || builtin == "typeset" ? one_of(kOptions) : "";
        if (builtin == "readonly" || options == "-r ") fixed_.insert(name);
        if (options == "-l " || options == "-u " || options == "-c ") fixed_.insert(name);
        if (pick(4) == 0 || options == "-f ") return builtin + " " + options + name;
        Expect level = Expect::Exact;
        const auto text = value(level);
        // declare -p and -f assign nothing.
        if (options != "-p " && options != "-f ") written(name, level);
        return builtin + " " + options + name + "=" + text;
    }

    // An integer variable, or an array.
    std::string attributed(const std::string& name) {
        const std::size_t kind = pick(3);
        // Giving an array of one kind the value of the other ends the line.
        if ((kind == 1 && associative_.contains(name)) || (kind == 2 && indexed_.contains(name)))
            return "declare -p " + name;
        written(name, Expect::Exact);
        switch (kind) {
            case 0:
                fixed_.insert(name);
                return "declare -i " + name + "=" + std::string(pick(2) ? "2+3" : "16#ff");
            case 1:
                indexed_.insert(name);
                return "declare -a " + name + "=(x \"y z\")";
            default:
                fixed_.insert(name);
                associative_.insert(name);
                return "declare -A " + name + "=([k]=v [0]=zero)";
        }
    }

    std::string nameref(const std::string& builtin) {
        if (reference_ && (builtin == "export" || builtin == "readonly" || pick(2))) {
            reference_.reset();
            levels_["r"] = anything_ran_ ? Expect::Any : Expect::Exact;
            return "declare +n r";
        }
        if (builtin == "export" || builtin == "readonly") return "declare +n r";
        static constexpr std::array<std::string_view, 3> kTargets = {"D", "E", "F"};
        reference_ = one_of(kTargets);
        levels_["r"] = anything_ran_ ? Expect::Any : Expect::Exact;
        return builtin + " -n r=" + *reference_;
    }

    std::string unsetting() {
        const auto name = writable();
        switch (pick(6)) {
            case 0:
                written(name, Expect::Exact);
                return "unset " + name;
            case 1:
                written(name, Expect::Exact);
                return "unset -v " + name;
            case 2:
                return "unset -f " + name;
            case 3:
                written(name, Expect::Exact);
                return "unset '" + name + "[0]'";
            case 4:
                written(name, Expect::Exact);
                if (!associative_.contains(name)) indexed_.insert(name);
                return name + "=()";
            default:
                reference_.reset();
                levels_["r"] = anything_ran_ ? Expect::Any : Expect::Exact;
                return "unset -n r";
        }
    }

    // What read, mapfile, getopts and select take from their input is not followed.
    std::string input() {
        const auto name = writable();
        switch (pick(7)) {
            case 0:
                written(name, Expect::Any);
                return "read -r " + name + " <<< 'w1 w2'";
            case 1:
                written(name, Expect::Any);
                return "read " + name + " </dev/null";
            case 2:
                written("a", Expect::Any);
                return "read -a a <<< 'x y'";
            case 3:
                return "read -t 0 " + name;
            case 4:
                written("MAPFILE", Expect::Any);
                written("a", Expect::Any);
                return pick(2) ? "mapfile -t a <<< 'x'" : "readarray </dev/null";
            case 5:
                written(name, Expect::Any);
                return "getopts ab " + name + " -a";
            default:
                written(name, Expect::Any);
                return "select " + name + " in s t; do break; done <<< '1'";
        }
    }

    std::string printing() {
        const auto name = writable();
        if (pick(3) == 0) {
            written(name, Expect::Any);
            return "printf -v " + name + " '%d' 5";
        }
        Expect level = Expect::Exact;
        auto text = value(level);
        // A computed part among its words: how many words it makes is not known.
        if (text.starts_with("$(")) level = Expect::Any;
        written(name, level);
        return "printf -v " + name + " '%s-%s' " + text + " y";
    }

    std::string arithmetic() {
        const auto name = writable();
        // How far what it held is followed, for an expression that fails.
        const auto held = name == "r" && reference_ ? *reference_ : name;
        const Expect before = level_of(held);
        const std::size_t form = pick(7);
        if (form == 6) {
            // A value that is no expression fails it, and the name keeps what it held.
            Expect level = Expect::Exact;
            const auto other = read_name(level);
            // A value not known (an output among them) may be an expression
            // that assigns any variable a number.
            if (level != Expect::Exact || outputs_.contains(other == "r" && reference_ ? *reference_ : other)) {
                numbers_anywhere();
                level = Expect::Any;
            }
            // Where it fails in one way a condition went, what it held in the others stays possible.
            if (read_branched() && branched_.contains(held)) level = weaker(level, Expect::Cases);
            read_.insert(held);
            written(name, weaker(level, before));
            return "(( " + name + " = " + other + " + 1 ))";
        }
        written(name, Expect::Exact);
        switch (form) {
            case 0:
                return "(( " + name + " = 1 + 2 ))";
            case 1:
                return ": $((" + name + " = 5))";
            case 2:
                return "let '" + name + " = 2 * 3'";
            case 3:
                written("a", weaker(levels_["a"], Expect::Exact));
                return "a[" + name + "=1]=x";
            case 4:
                return "[[ " + name + "=3 -eq 3 ]]";
            default:
                return "test -v 'a[" + name + "=2]'";
        }
    }

    std::string loop() {
        const auto name = writable();
        switch (pick(5)) {
            case 0:
                written(name, Expect::Exact);
                return "for " + name + " in a b c; do :; done";
            case 1:
                return "for " + name + " in; do :; done";
            case 2: {
                const auto part = computed();
                written(name, Expect::Exact);
                return "for " + name + " in a " + part + "; do :; done";
            }
            case 3:
                written(name, Expect::Cases);
                return "for " + name + " in x y; do break; done";
            default: {
                // What a loop's body assigns is not followed.
                const auto inner = writable();
                written(name, Expect::Exact);
                written(inner, Expect::Any);
                return "for " + name + " in p q; do " + inner + "=$" + name + "; done";
            }
        }
    }

    // A command's own prefix assignments hold while it runs.
    std::string prefixed() {
        const auto name = writable();
        Expect level = Expect::Exact;
        const auto text = value(level);
        switch (pick(6)) {
            case 0:
            case 1: {
                static constexpr std::array<std::string_view, 3> kEval = {"eval", "command eval",
                                                                          "builtin eval"};
                const auto into = writable();
                if (into == name) return name + "=" + text + " true";
                written(into, level);
                return name + "=" + text + " " + one_of(kEval) + " '" + into + "=$" + name + "'";
            }
            case 2:
                // What the text writes to the name bash takes back; the reading may not.
                written(name, weaker(level_of(name), Expect::Cases));
                return name + "=" + text + " eval '" + name + "=w'";
            case 3:
                all_any();
                return name + "=" + text + (pick(2) ? " source /dev/null" : " . /dev/null");
            case 4:
                return name + "=" + text + " :";
            default:
                return "IFS=, " + std::string(pick(2) ? "true" : "command true");
        }
    }

    // bash expands a command's words in order, then its prefix assignments
    // (made first, in a command of nothing else), then its redirections'
    // targets and here-strings: each sees the defaults and values those
    // before it assigned. The targets are files of the folder the line is in;
    // a target after one that fails to open is not expanded, which the
    // reading cannot tell. A program's redirections, and a subshell's, are
    // made in its own process, a function's at each call; a case's patterns
    // after the first, and the words after "||" or "&&" in "[[ ]]", may not
    // be expanded.
    std::string in_order() {
        const auto name = writable();
        const auto other = writable();
        const Expect name_level = level_of(name);
        const auto then_other = [&](Expect level) {
            read_ = {name, other};
            written(other, weaker(weaker(name_level, level_of(other)), level));
        };
        // The default each form assigns, and a target of the folder the line is in that assigns it.
        const std::string assigns = "${" + name + ":=w}";
        const std::string target = ">\"o" + assigns + "\"";
        read_ = {name};
        switch (pick(15)) {
            case 0:
                written(other, name_level);
                read_ = {name};
                written(name, name_level);
                return other + "=${" + name + "-w} " + target;
            case 1:
                written(name, name_level);
                return other + "=" + assigns + " :";
            case 2:
                written(name, name_level);
                then_other(Expect::Exact);
                return ": \"" + assigns + "\" \"${" + other + "=$" + name + "}\"";
            case 3:
                written(name, Expect::Exact);
                return other + "=$((" + name + " = 2)) :";
            case 4:
                written(name, name_level);
                return other + "=${" + name + "-w} : " + target;
            case 5:
                return "/bin/true " + (pick(2) ? target : "<<< \"" + assigns + "\"");
            case 6:
                written(name, name_level);
                return ": <<< \"" + assigns + "\"";
            case 7:
                written(name, name_level);
                return "case " + assigns + " in x) ;; esac";
            case 8:
                written(name, weaker(name_level, Expect::Cases));
                return "case x in x|" + assigns + ") ;; esac";
            case 9:
                written(name, weaker(name_level, Expect::Cases));
                return pick(2) ? "[[ -n x || " + assigns + " ]]" : "[[ -z x && " + assigns + " ]]";
            case 10:
                return "( : ) " + target;
            case 11:
                written(name, name_level);
                return (pick(2) ? "{ :; } " : "while false; do :; done ") + target;
            case 12:
                written(name, name_level);
                return "<<< \"" + assigns + "\"";
            case 13:
                // Made as each call runs the body: a definition assigns nothing.
                return "g() { :; } " + target;
            default:
                written(name, name_level);
                then_other(Expect::Cases);
                return ": " + target + " >\"o${" + other + "=$" + name + "}\"";
        }
    }

    std::string descriptors() {
        switch (pick(4)) {
            case 0:
                return "coproc N { :; }";
            case 1:
                return ": {fd}>/dev/null";
            case 2:
                return "/bin/true {fd}>/dev/null";
            default:
                return "sleep 0 & wait -p pid";
        }
    }

    std::string positional() {
        switch (pick(3)) {
            case 0:
                positional_set_ = true;
                written("1", levels_["1"]);
                written("2", levels_["2"]);
                return "set -- p q";
            case 1: {
                // Where the parameters may or may not be there, a shift may or may not move them.
                const Expect shifted = positional_set_ ? Expect::Exact : Expect::Cases;
                read_ = {"1", "2"};
                written("1", weaker(levels_["1"], shifted));
                written("2", weaker(levels_["2"], shifted));
                return "shift";
            }
            default: {
                const auto name = writable();
                const std::string which = pick(2) ? "1" : "2";
                read_.insert(which);
                written(name, weaker(levels_["1"], levels_["2"]));
                return name + "=$" + which;
            }
        }
    }

    // Where bash would be after `cd`s the reading follows; the start folder
    // holds the folders kAssignmentFolders and one of each computed part's outputs.
    std::string folder() {
        const auto name = writable();
        const bool first = cds_++ == 0;
        // Where a `cd` leads, and what "$PWD" is, follow from where the line was.
        read_.insert("PWD");
        switch (pick(4)) {
            case 0:
                // A second may name a folder that is not there, which the reading cannot tell.
                written("PWD", first ? levels_["PWD"] : weaker(levels_["PWD"], Expect::Cases));
                return "cd " + std::string(kAssignmentFolders[pick(2)]);
            case 1:
                if (parts_ == kMaxParts) {
                    written("PWD", weaker(levels_["PWD"], Expect::Cases));
                    return "cd missing";
                }
                // The folder is an output, after a start the reading knows: a part
                // of it may be the same whatever the output.
                written("PWD", Expect::Any);
                return "cd \"" + computed() + "\"";
            case 2:
                written(name, levels_["PWD"]);
                return name + "=$PWD";
            default:
                written("PWD", weaker(levels_["PWD"], Expect::Cases));
                return "cd missing";
        }
    }

    // Shells of their own change nothing after them.
    std::string apart() {
        const auto name = writable();
        switch (pick(3)) {
            case 0:
                return "(" + name + "=/tmp/sub)";
            case 1:
                return name + "=/tmp/piped | true";
            default:
                return ": \"$(" + name + "=/tmp/substituted)\"";
        }
    }

    // What a function does where it is called is not followed.
    std::string function() {
        const auto name = writable();
        if (!defined_ || pick(2)) {
            defined_ = true;
            return "f() { " + name + "=/tmp/f; }";
        }
        all_any();
        return pick(2) ? "f" : name + "=/tmp/pre f";
    }

    // A statement that runs or not as a computed part's output is empty or not.
    std::string condition() {
        if (parts_ == kMaxParts) return statement(false);
        const std::string part = computed();
        const std::string test = "[ -n \"" + part + "\" ]";
        const auto before = levels_;
        const auto reference = reference_;
        const bool positional_set = positional_set_;
        const auto branched = branched_;
        const auto outputs = outputs_;
        auto written_before = std::exchange(written_, {});
        auto first = statement(false);
        const auto after_first = levels_;
        const auto first_reference = reference_;
        auto first_branched = std::exchange(branched_, branched);
        auto first_outputs = std::exchange(outputs_, outputs);
        levels_ = before;
        reference_ = reference;
        const std::size_t form = pick(4);
        const auto second = form < 2 ? std::string() : statement(false);
        either(after_first, levels_);
        positional_set_ = positional_set;
        // What either way wrote may hold what it holds as the way went.
        branched_.insert(first_branched.begin(), first_branched.end());
        outputs_.insert(first_outputs.begin(), first_outputs.end());
        branched_.insert(written_.begin(), written_.end());
        written_.insert(written_before.begin(), written_before.end());
        // A nameref the branches leave apart is followed no further.
        if (first_reference != reference_) {
            reference_.reset();
            levels_["r"] = Expect::Any;
        }
        switch (form) {
            case 0:
                return test + " && " + first;
            case 1:
                return test + " || " + first;
            case 2:
                return "if " + test + "; then " + first + "; else " + second + "; fi";
            default:
                return "case \"" + part + "\" in '') " + first + ";; *) " + second + ";; esac";
        }
    }

    const Choose& choose_;
    std::map<std::string, Expect> levels_;
    std::set<std::string> fixed_;  // readonly, or with an attribute that changes their values
    std::optional<std::string> reference_;
    // The names written, those that may hold what they hold as the way a
    // condition went, and those the statement being written reads.
    std::set<std::string> written_;
    std::set<std::string> branched_;
    std::set<std::string> read_;
    bool read_output_ = false;  // the statement being written holds a computed part
    // The names that may hold a computed part's output, and those that may be
    // an indexed or an associative array.
    std::set<std::string> outputs_;
    std::set<std::string> indexed_;
    std::set<std::string> associative_;
    std::size_t parts_ = 0;
    std::size_t cds_ = 0;
    bool defined_ = false;
    bool anything_ran_ = false;
    bool positional_set_ = false;  // surely, by `set --`
};

}  // namespace

AssignmentLine assignment_line(const Choose& choose) { return AssignmentWriter(choose).line(); }

}  // namespace test_support
