/*
 * Finds, for each descriptor, the files a line may have had open behind it wherever that
 * descriptor's path could be opened. The line is read leniently under a budget, and every simple
 * command is followed in order by a DescriptorTrail. The trail keeps an OpenFiles state: pipes
 * make stdin or stdout no file, redirections bind descriptors to their literal targets or copy
 * another descriptor's file, and only a lone exec carries changes on to later commands. Each
 * descriptor a command changes is noted with the file it holds then, since the command may open
 * /dev/fd/N itself.
 */
#include "engine/terminal/executor/descriptor_files.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/terminal/permissions/shell_syntax.hpp"
#include "engine/terminal/permissions/stream_descriptors.hpp"

namespace engine::terminal::executor {
namespace {

using permissions::Redirection;
using permissions::SimpleCommand;

using permissions::descriptor_number;
using permissions::descriptor_of_path;

// A copy such as 2>&1 counts only when its target is written literally.
bool copies_descriptor(const Redirection& redirection) {
    return redirection.target.literal() && permissions::copies_descriptor(redirection, redirection.target.value);
}

bool is_pipe(const std::string& separator) { return separator == "|" || separator == "|&"; }

// What the descriptors are while the line runs: what a lone `exec` made of
// them for the rest of the line, under what the current command changed
// (none: no file, or none the line names).
class OpenFiles {
public:
    // The current command's entries win over kept ones. An entry set to none hides a kept file, so
    // the function returns none.
    std::optional<std::string> file_of(int descriptor) const {
        if (const auto own = command_.find(descriptor); own != command_.end()) return own->second;
        if (const auto kept = kept_.find(descriptor); kept != kept_.end()) return kept->second;
        return std::nullopt;
    }

    void set(int descriptor, std::optional<std::string> file) { command_[descriptor] = std::move(file); }

    // The descriptors the current command changed.
    std::vector<int> changed() const {
        std::vector<int> descriptors;
        for (const auto& [descriptor, file] : command_) descriptors.push_back(descriptor);
        return descriptors;
    }

    // Kept entries take the command's files, and an entry set to none removes the kept file. For
    // example, "exec 4>out" keeps 4 as out for the rest of the line.
    void next_command(bool keep) {
        if (keep)
            for (auto& [descriptor, file] : command_) {
                if (file)
                    kept_[descriptor] = std::move(*file);
                else
                    kept_.erase(descriptor);
            }
        command_.clear();
    }

private:
    // kept_ holds only real files; command_ may also hold none for a descriptor that has no named
    // file.
    std::map<int, std::string> kept_;
    std::map<int, std::optional<std::string>> command_;
};

class DescriptorTrail {
public:
    void follow(const SimpleCommand& command, bool piped_in) {
        // Pipe ends are set before the redirections, so a redirection on the same command
        // overrides them, as the shell does.
        if (piped_in) open_.set(0, std::nullopt);
        if (is_pipe(command.separator)) open_.set(1, std::nullopt);
        if (command.separator == "|&") open_.set(2, std::nullopt);
        for (const auto& redirection : command.redirections) {
            const auto file = opened_by(redirection);
            for (const int descriptor : permissions::descriptors_set(redirection, copies_descriptor(redirection))) open_.set(descriptor, file);
        }
        // The command itself may open a descriptor's path.
        for (const int descriptor : open_.changed()) note(descriptor);
        // Only exec with no arguments counts, since only that form changes the descriptors for the
        // rest of the line.
        const bool lone_exec = command.words.size() == 1 && command.words.front().literal() &&
                               command.words.front().value == "exec";
        open_.next_command(lone_exec);
    }

    DescriptorFiles files() && { return std::move(files_); }

private:
    // The file a redirection makes of the descriptors it sets.
    std::optional<std::string> opened_by(const Redirection& redirection) {
        const auto& target = redirection.target;
        // A target with expansions or a tilde cannot be known from the text, so the descriptor
        // holds no file.
        if (!target.literal() || target.tilde) return std::nullopt;
        if (copies_descriptor(redirection))
            return target.value == "-" ? std::nullopt : open_.file_of(*descriptor_number(target.value));
        if (const auto reopened = descriptor_of_path(target.value)) {
            // A redirection to /dev/fd/N opens that descriptor's path itself, so N's current file
            // is recorded as reached.
            note(*reopened);
            return open_.file_of(*reopened);
        }
        return target.value;
    }

    void note(int descriptor) {
        if (auto file = open_.file_of(descriptor)) files_[descriptor].insert(std::move(*file));
    }

    OpenFiles open_;
    DescriptorFiles files_;
};

}  // namespace

DescriptorFiles files_behind_descriptors(std::string_view line) {
    // The budget grows with the line's length. A line read only in part yields an empty map, so no
    // files are reported for it.
    permissions::ReadingBudget budget(line.size());
    const auto commands = permissions::read_commands_leniently(line, budget);
    if (budget.cut_short_reason()) return {};
    DescriptorTrail trail;
    bool piped_in = false;
    for (const auto& command : commands) {
        trail.follow(command, piped_in);
        // Whether the next command reads from a pipe depends on this command's separator.
        piped_in = is_pipe(command.separator);
    }
    return std::move(trail).files();
}

}  // namespace engine::terminal::executor
