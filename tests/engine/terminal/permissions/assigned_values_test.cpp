// What the blocklist's reading believes each variable holds at a line's end,
// against what bash holds there. Lines of harmless commands that assign in
// every way bash has (support/assignment_lines.hpp) are run by bash, once for
// each choice of their computed parts' outputs (each empty, or a text wrapped
// in a long run of "@", which no text of the line holds, so a value that holds
// an "@" is made of an output; and once with each a short text), and an EXIT
// trap prints the
// state of each name (`[[ -v NAME ]]` and "${!NAME}", which follow a
// nameref). For each name the reading's belief must hold bash's value: one of
// its values, unset, or a value it does not know. Where the line assigns a
// name in forms README names as followed, the belief must be exact: each
// value bash may take that no output is part of is one of the reading's, the
// reading gives up on a value only where an output is part of it, and it
// holds no case bash never takes (but an empty part cut from a value not
// known, which the outputs the runs print never make). Process ids and
// descriptor numbers are compared as set or unset. The test runs the lines of
// a few seeds, each apart; VESTREL_ASSIGNMENT_SEED=SEED runs those of SEED
// instead, and a failure names the seed that makes its lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/process.hpp"
#include "engine/terminal/permissions/blocklist.hpp"
#include "support/assignment_lines.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using test_support::AssignmentLine;
using test_support::Expect;

// What one name holds at the end of one run: none when unset.
using Held = std::optional<std::string>;

// A computed part's outputs beside the empty one: a short text, and that text
// inside a long run of "@" (so that an offset or length taken from it still shows it).
std::string output(std::size_t part, bool wrapped) {
    const std::string text = "o" + std::to_string(part);
    return wrapped ? std::string(12, '@') + text + std::string(12, '@') : text;
}

// Whether an output is part of a value: only outputs hold an "@".
bool made_of_output(const std::optional<std::string>& value) {
    return value && value->find('@') != std::string::npos;
}

// The runs of a line with `parts` computed parts: once for each set of parts
// that print, with the wrapped texts, and once with every part printing its
// short text. Each run forks bash, so a line runs no more often than that.
struct Run {
    unsigned printing = 0;  // a bit for each part that prints
    bool wrapped = true;
};
std::vector<Run> runs_of(std::size_t parts) {
    std::vector<Run> runs;
    for (unsigned printing = 0; printing < (1u << parts); ++printing) runs.push_back({printing});
    if (parts > 0) runs.push_back({(1u << parts) - 1, false});
    return runs;
}

std::string single_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A script that runs each line once for each of its runs, each in a subshell
// whose EXIT trap writes every name's state to descriptor 3, a \2 after each run.
std::string script_of(std::span<const AssignmentLine> lines, const std::vector<std::string>& names) {
    std::string probe = "for __vt_n in";
    for (const auto& name : names) probe += " " + name;
    probe +=
        "; do if [[ -v $__vt_n ]]; then printf 'S%s\\0' \"${!__vt_n}\"; else printf 'U\\0'; fi; done >&3";
    std::string script = "exec 3>&1 1>/dev/null 2>&1\n";
    for (const auto& line : lines) {
        for (const auto& run : runs_of(line.computed_parts)) {
            script += "(\n";
            for (std::size_t part = 1; part <= line.computed_parts; ++part) {
                const bool prints = run.printing & (1u << (part - 1));
                script += "export VT_OUT" + std::to_string(part) + "=" +
                          single_quoted(prints ? output(part, run.wrapped) : "") + "\n";
            }
            script +=
                "trap " + single_quoted(probe) + " EXIT\n" + line.line + "\n) </dev/null\nprintf '\\2' >&3\n";
        }
    }
    return script;
}

// Each run's states, in the order of `names`.
std::vector<std::vector<Held>> states_of(const std::string& out, std::size_t count) {
    std::vector<std::vector<Held>> runs;
    std::size_t at = 0;
    while (at < out.size()) {
        const auto end = out.find('\2', at);
        if (end == std::string::npos) break;
        std::vector<Held> run;
        for (std::size_t field = at; field < end;) {
            const auto stop = out.find('\0', field);
            if (out[field] == 'S')
                run.emplace_back(out.substr(field + 1, stop - field - 1));
            else
                run.emplace_back();
            field = stop + 1;
        }
        if (run.size() != count) run.clear();  // the run ended before its trap could tell
        runs.push_back(std::move(run));
        at = end + 1;
    }
    return runs;
}

bool holds(const VariableCases& cases, const Held& held) {
    if (!held) return cases.unset;
    if (std::ranges::find(cases.values, *held) != cases.values.end()) return true;
    const bool number = !held->empty() && held->find_first_not_of("-0123456789") == std::string::npos;
    return cases.unknown && !held->empty() && (!cases.numbers || number);
}

std::string shown(const Held& held) { return held ? "\"" + *held + "\"" : "unset"; }

std::string shown(const VariableCases& cases) {
    std::string out = cases.unset ? "unset" : "";
    for (const auto& value : cases.values) out += (out.empty() ? "\"" : " \"") + value + "\"";
    if (cases.unknown) out += cases.numbers ? " <a number>" : " <a value not known>";
    return "{" + out + "}";
}

// The failures of one name's belief against bash's states in each run.
std::vector<std::string> check(const std::string& name, Expect expect, const VariableCases& belief,
                               const std::vector<Run>& runs, const std::vector<Held>& held) {
    std::vector<std::string> failures;
    if (expect == Expect::Presence) {
        for (const auto& state : held) {
            const bool allowed = state ? belief.unknown || !belief.values.empty() : belief.unset;
            if (!allowed)
                failures.push_back(name + " is " + (state ? "set" : "unset") + ", not in " + shown(belief));
        }
        return failures;
    }
    for (const auto& state : held)
        if (!holds(belief, state))
            failures.push_back(name + " holds " + shown(state) + ", not in " + shown(belief));
    if (expect == Expect::Any || !failures.empty()) return failures;
    // A state no output takes part in (one without an "@", where the outputs
    // are wrapped) the reading must know.
    const auto known = [&](const Held& state) {
        return state ? std::ranges::find(belief.values, *state) != belief.values.end() : belief.unset;
    };
    bool some_output = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].wrapped) continue;
        if (made_of_output(held[i])) {
            some_output = true;
            continue;
        }
        if (!known(held[i]))
            failures.push_back(name + " holds " + shown(held[i]) + ", which the reading does not know");
    }
    if (belief.unknown && !some_output) failures.push_back(name + " is given up on: " + shown(belief));
    if (expect != Expect::Exact) return failures;
    if (belief.unset && std::ranges::find(held, Held{}) == held.end())
        failures.push_back(name + " is never unset, as " + shown(belief) + " has it");
    for (const auto& value : belief.values) {
        // A part cut from an output may be empty (`${D#/}` of the output "/"), an output no run prints.
        if (value.empty() && belief.unknown && some_output) continue;
        if (std::ranges::find(held, Held{value}) == held.end())
            failures.push_back(name + " never holds \"" + value + "\", as " + shown(belief) + " has it");
    }
    return failures;
}

// The generator's seeds: thousands of lines in all, among them those that
// once showed a wrong belief. VESTREL_ASSIGNMENT_SEED, where it is set, to
// check other lines than a run has time for, or a failure's lines again.
std::vector<unsigned> generator_seeds() {
    if (const char* given = std::getenv("VESTREL_ASSIGNMENT_SEED"))
        return {static_cast<unsigned>(std::stoul(given))};
    return {113, 1005, 1006, 1007};
}

class AssignedValues : public testing::TestWithParam<unsigned> {
protected:
    AssignedValues() {
        fs::create_directories(start);
        for (const auto* folder : test_support::kAssignmentFolders) fs::create_directory(start / folder);
        // A `cd` to a computed part's output goes there.
        for (std::size_t part = 1; part <= 3; ++part)
            for (const bool wrapped : {false, true}) fs::create_directory(start / output(part, wrapped));
    }

    // The reading's belief of each name at the end of `line`.
    std::vector<VariableCases> beliefs(const AssignmentLine& line,
                                       const std::vector<std::string>& names) const {
        ReadingBudget budget(line.line.size());
        ShellValues values({"HOME=" + home.string(), "PATH=/usr/bin:/bin"}, home.string());
        values.bound_by(budget);
        values.start_in(start.string());
        const auto at_end = values_at_end(line.line, values);
        EXPECT_FALSE(budget.cut_short_reason()) << line.line << "\n  " << *budget.cut_short_reason();
        std::vector<VariableCases> cases;
        for (const auto& name : names) cases.push_back(at_end.cases_of(name));
        return cases;
    }

    // bash's states for each line, run by run, name by name.
    std::vector<std::vector<std::vector<Held>>> bash_states(std::span<const AssignmentLine> lines,
                                                            const std::vector<std::string>& names,
                                                            std::size_t batch) const {
        const auto script = home / ("batch" + std::to_string(batch) + ".sh");
        std::ofstream(script) << script_of(lines, names);
        const auto ran =
            core::process::run({"env", "-i", "HOME=" + home.string(), "PATH=/usr/bin:/bin", "bash",
                                "--noprofile", "--norc", script.string()},
                               {.working_dir = start.string(), .timeout = std::chrono::seconds(600)});
        EXPECT_TRUE(ran) << ran.error();
        const auto runs = states_of(ran ? ran->stdout_text : std::string(), names.size());
        std::vector<std::vector<std::vector<Held>>> states;
        std::size_t at = 0;
        for (const auto& line : lines) {
            const auto count = runs_of(line.computed_parts).size();
            states.emplace_back(
                runs.begin() + static_cast<std::ptrdiff_t>(std::min(at, runs.size())),
                runs.begin() + static_cast<std::ptrdiff_t>(std::min(at + count, runs.size())));
            at += count;
        }
        return states;
    }

    test_support::TempDir dir;
    fs::path home = fs::canonical(dir.path());
    fs::path start = home / "ws";
};

TEST_P(AssignedValues, TheReadingHoldsWhatBashHoldsAndKnowsWhatItFollows) {
    // Each run forks bash once, and again for each output it takes: a seed's
    // lines are as many as two cores run in a few tens of seconds.
    constexpr int kLines = 600;
    constexpr std::size_t kShells = 2;
    const auto seed = GetParam();
    const auto replay = "the lines of VESTREL_ASSIGNMENT_SEED=" + std::to_string(seed);
    SCOPED_TRACE(replay);
    std::mt19937 random(seed);
    const test_support::Choose choose = [&](std::size_t n) { return random() % n; };
    std::vector<AssignmentLine> lines;
    for (int i = 0; i < kLines; ++i) lines.push_back(test_support::assignment_line(choose));
    std::vector<std::string> names;
    for (const auto& [name, expect] : lines.front().names) names.push_back(name);

    // bash runs a share of the lines in each of two shells at once.
    const std::size_t batch = (lines.size() + kShells - 1) / kShells;
    std::vector<std::vector<std::vector<std::vector<Held>>>> states(kShells);
    std::vector<std::thread> running;
    for (std::size_t b = 0; b < kShells; ++b)
        running.emplace_back([&, b] {
            const auto first = std::min(b * batch, lines.size());
            states[b] =
                bash_states(std::span(lines).subspan(first, std::min(batch, lines.size() - first)), names, b);
        });
    for (auto& thread : running) thread.join();

    int failed_lines = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const auto& runs_held = states[i / batch][i % batch];
        const auto runs = runs_of(line.computed_parts);
        ASSERT_EQ(runs_held.size(), runs.size()) << line.line;
        // A run that ended before its trap told is no line of this generator's.
        ASSERT_TRUE(std::ranges::none_of(runs_held, &std::vector<Held>::empty)) << line.line;
        const auto belief = beliefs(line, names);
        std::vector<std::string> failures;
        for (std::size_t n = 0; n < names.size(); ++n) {
            std::vector<Held> held;
            for (const auto& run : runs_held) held.push_back(run[n]);
            auto found = check(names[n], line.names.at(names[n]), belief[n], runs, held);
            std::ranges::move(found, std::back_inserter(failures));
        }
        if (failures.empty()) continue;
        std::string message = "line:\n" + line.line + "\n";
        for (const auto& failure : failures) message += "  " + failure + "\n";
        ADD_FAILURE() << message;
        if (++failed_lines == 20) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AssignedValues, testing::ValuesIn(generator_seeds()),
                         [](const testing::TestParamInfo<unsigned>& seed) {
                             return "seed" + std::to_string(seed.param);
                         });

}  // namespace
}  // namespace engine::terminal::permissions
