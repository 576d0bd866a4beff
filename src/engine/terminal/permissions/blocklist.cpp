#include "engine/terminal/permissions/blocklist.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

#include "core/utf8.hpp"
#include "engine/terminal/permissions/first_word.hpp"

namespace engine::terminal::permissions {
namespace {

// Option letters and the long names the same programs accept for them.
struct OptionSynonym {
    std::string_view program;
    char letter;  // lower case: -R and -r are the same to the blocklist
    std::string_view long_name;
};

constexpr std::array<OptionSynonym, 5> kSynonyms = {{
    {"rm", 'r', "recursive"},
    {"rm", 'f', "force"},
    {"chmod", 'r', "recursive"},
    {"chown", 'r', "recursive"},
    {"chgrp", 'r', "recursive"},
}};

// Programs that run their text arguments as command lines: those are read too.
constexpr std::array<std::string_view, 8> kRunTextAsCommands = {"sh",  "bash", "zsh", "dash",
                                                                 "ksh", "fish", "eval", "su"};
constexpr int kMaxNestedText = 4;

bool has_synonyms(std::string_view program) {
    return std::ranges::any_of(kSynonyms, [&](const OptionSynonym& s) { return s.program == program; });
}

std::string letter_option(std::string_view program, char letter) {
    for (const auto& s : kSynonyms)
        if (s.program == program && s.letter == letter) return std::string(s.long_name);
    return std::string(1, letter);
}

// A long option may be abbreviated to any prefix the program accepts.
std::string long_option(std::string_view program, std::string_view name) {
    for (const auto& s : kSynonyms)
        if (s.program == program && !name.empty() && s.long_name.starts_with(name)) return std::string(s.long_name);
    return std::string(name);
}

std::string program_name(std::string_view word) {
    auto slash = word.find_last_of('/');
    return std::string(slash == std::string_view::npos ? word : word.substr(slash + 1));
}

std::string normalised(std::string text) {
    if (text.starts_with('/')) {
        text = std::filesystem::path(text).lexically_normal().string();
        while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    }
    return text;
}

// One simple command as the blocklist sees it, every text in lower case.
struct CommandWords {
    std::string program;
    std::set<std::string> options;
    std::vector<std::string> operands;
    std::vector<std::string> write_targets;
    bool piped_on = false;  // its output goes to the next command
};

CommandWords read_words(const SimpleCommand& command, const ShellValues& values) {
    auto text_of = [&](const ShellWord& word) {
        auto value = values.value_of(word);
        return core::utf8::to_lower(value ? value->text : word.value);
    };
    CommandWords read;
    read.piped_on = command.separator == "|" || command.separator == "|&";
    for (const auto& redirection : command.redirections)
        if (redirection.writes()) read.write_targets.push_back(normalised(text_of(redirection.target)));
    if (command.words.empty()) return read;
    read.program = program_name(text_of(command.words.front()));
    std::string context = read.program;
    bool operands_only = false;
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        const std::string word = text_of(command.words[i]);
        if (!operands_only && word == "--") {
            operands_only = true;
        } else if (!operands_only && word.starts_with("--") && word.size() > 2) {
            read.options.insert(long_option(context, std::string_view(word).substr(2, word.find('=') - 2)));
        } else if (!operands_only && word.starts_with('-') && word.size() > 1) {
            for (char letter : std::string_view(word).substr(1)) read.options.insert(letter_option(context, letter));
        } else {
            read.operands.push_back(normalised(word));
            // "sudo rm -rf": the options after a program name are that program's.
            if (has_synonyms(program_name(word))) context = program_name(word);
        }
    }
    return read;
}

// The simple commands of the text, then those of the texts it gives a shell to run.
bool read_all_commands(std::string_view text, int depth, std::vector<SimpleCommand>& commands) {
    auto read = read_commands_leniently(text);
    if (!read) return false;
    for (auto& command : *read) {
        std::vector<std::string> texts;
        if (!command.words.empty() && depth < kMaxNestedText &&
            std::ranges::find(kRunTextAsCommands, program_name(command.words.front().value)) !=
                kRunTextAsCommands.end())
            for (std::size_t i = 1; i < command.words.size(); ++i)
                if (!command.words[i].value.starts_with('-')) texts.push_back(command.words[i].value);
        commands.push_back(std::move(command));
        // Text a shell cannot read fails there too; what could be read stays.
        for (const auto& inner : texts) read_all_commands(inner, depth + 1, commands);
    }
    return true;
}

bool covers(const CommandWords& pattern, const CommandWords& command) {
    for (const auto& target : pattern.write_targets)
        if (std::ranges::none_of(command.write_targets, [&](const auto& t) { return t.starts_with(target); }))
            return false;
    if (pattern.program.empty()) return !pattern.write_targets.empty();
    if (command.program != pattern.program && !command.program.starts_with(pattern.program + "."))
        return false;
    if (!std::ranges::includes(command.options, pattern.options)) return false;
    return std::ranges::all_of(pattern.operands, [&](const std::string& operand) {
        if (operand == "*") return true;
        return std::ranges::any_of(command.operands, [&](const std::string& o) {
            return operand.ends_with('=') ? o.starts_with(operand) : o == operand;
        });
    });
}

// The index of the command the first pattern matched, when the patterns match
// commands from `from` on in order, "|"-joined patterns within one pipeline.
std::optional<std::size_t> match_from(const std::vector<CommandWords>& patterns, std::size_t p,
                                      const std::vector<CommandWords>& commands, std::size_t from,
                                      std::optional<std::size_t> pipeline_end) {
    for (std::size_t i = from; i < commands.size(); ++i) {
        if (pipeline_end && i > *pipeline_end) return std::nullopt;
        if (!covers(patterns[p], commands[i])) continue;
        if (p + 1 == patterns.size()) return i;
        std::optional<std::size_t> end;
        if (patterns[p].piped_on) {
            end = i;
            while (*end < commands.size() && commands[*end].piped_on) ++*end;
        }
        if (match_from(patterns, p + 1, commands, i + 1, end)) return i;
    }
    return std::nullopt;
}

bool text_contains(std::string_view fragment, std::string_view command) {
    const std::string text = core::utf8::to_lower(command);
    const std::string lowered = core::utf8::to_lower(fragment);
    return lowered.find('*') != std::string::npos ? pieces_in_order(lowered, text)
                                                  : text.find(lowered) != std::string::npos;
}

}  // namespace

bool pieces_in_order(std::string_view pattern, std::string_view text) {
    std::size_t from = 0;
    while (!pattern.empty()) {
        auto star = pattern.find('*');
        auto piece = pattern.substr(0, star);
        pattern = star == std::string_view::npos ? std::string_view{} : pattern.substr(star + 1);
        if (piece.empty()) continue;
        auto at = text.find(piece, from);
        if (at == std::string_view::npos) return false;
        from = at + piece.size();
    }
    return true;
}

std::optional<BlockMatch> find_blocking_fragment(const std::vector<std::string>& blocklist,
                                                 std::string_view command, const ShellValues& values) {
    std::vector<SimpleCommand> simple_commands;
    const bool read = read_all_commands(command, 0, simple_commands);
    std::vector<CommandWords> commands;
    for (const auto& simple : simple_commands) commands.push_back(read_words(simple, values));

    for (const auto& fragment : blocklist) {
        const auto pattern_commands = split_simple_commands(fragment);
        if (!read || !pattern_commands || pattern_commands->empty()) {
            if (text_contains(fragment, command)) return BlockMatch{fragment, first_word(command)};
            continue;
        }
        std::vector<CommandWords> patterns;
        for (const auto& simple : *pattern_commands) patterns.push_back(read_words(simple, values));
        if (auto at = match_from(patterns, 0, commands, 0, std::nullopt)) {
            const auto& matched = simple_commands[*at];
            return BlockMatch{fragment, matched.words.empty() ? matched.text : matched.words.front().value};
        }
    }
    return std::nullopt;
}

}  // namespace engine::terminal::permissions
