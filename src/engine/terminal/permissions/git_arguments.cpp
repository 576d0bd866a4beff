/*
 * Reads a git command's words for what they say about where git works: its subcommand, whether it
 * only prints its version, where a push goes, whether that target is a local folder, and pathspecs
 * anchored at the top of the work tree. push_destination starts scanning just after the index
 * git_subcommand returns, so git's own options are never taken for the push target.
 */
#include "engine/terminal/permissions/git_arguments.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace engine::terminal::permissions {
namespace {

// git_subcommand skips the word after any of these, so in "-C x push" the "x" is not taken for the
// subcommand.
constexpr auto kOptionsTakingWord = std::to_array<std::string_view>(
    {"-C", "-c", "--git-dir", "--work-tree", "--namespace", "--config-env", "--super-prefix", "--attr-source"});

bool is_top_pathspec(std::string_view word) {
    if (word.starts_with("--pathspec-from-file")) return true;
    if (!word.starts_with(':')) return false;
    if (word.starts_with(":(")) {
        // The magic words run from ":(" to the first ')': ":(top,icase)x" gives "top,icase".
        // Without a ')' it runs to the end of the word.
        const auto magic = word.substr(2, word.find(')') - 2);
        std::size_t from = 0;
        // The bound is "<=" so the word after the last comma is checked too. Once the last word is
        // checked, from is size + 1 and the loop ends.
        while (from <= magic.size()) {
            const auto comma = std::min(magic.find(',', from), magic.size());
            if (magic.substr(from, comma - from) == "top") return true;
            from = comma + 1;
        }
        return false;
    }
    // Short magic: signs after the colon, up to one that is none.
    const auto signs = word.substr(1, word.find_first_not_of("/!^", 1) - 1);
    // ":!/x" gives the signs "!/", which hold '/', so it is true.
    return signs.find('/') != std::string_view::npos;
}

}  // namespace

bool git_option_takes_word(std::string_view word) {
    return std::ranges::find(kOptionsTakingWord, word) != kOptionsTakingWord.end();
}

std::optional<std::size_t> git_subcommand(const std::vector<WordValue>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // An option's value is skipped. If the option is the last word, the loop ends with no
        // subcommand.
        if (git_option_takes_word(args[i].text))
            ++i;
        else if (!args[i].text.starts_with('-'))
            return i;
    }
    return std::nullopt;
}

bool git_prints_version(const std::vector<std::optional<std::string>>& words) {
    return words.size() == 2 && words[1] && (*words[1] == "--version" || *words[1] == "version");
}

std::optional<std::string> push_destination(const std::vector<WordValue>& args) {
    const auto sub = git_subcommand(args);
    if (!sub) return std::nullopt;
    for (std::size_t i = *sub + 1; i < args.size(); ++i) {
        const std::string& word = args[i].text;
        // After "--" the next word is the destination even if it starts with '-'.
        if (word == "--") return i + 1 < args.size() ? std::optional(args[i + 1].text) : std::nullopt;
        if (word.starts_with("--repo=")) return word.substr(7);
        if (word == "--repo") return i + 1 < args.size() ? std::optional(args[i + 1].text) : std::nullopt;
        // The push option's value is skipped so it is never returned as the destination.
        if (word == "-o" || word == "--push-option") {
            ++i;
            continue;
        }
        if (!word.starts_with('-')) return word;
    }
    return std::nullopt;
}

std::optional<std::string> local_push_path(const std::string& url) {
    if (url.starts_with("file://")) return url.substr(7);
    if (url.find("://") != std::string::npos) return std::nullopt;
    // "host:path" is another machine unless a slash comes before the colon.
    const auto colon = url.find(':');
    // With no slash, find returns npos, so any colon counts: "host:repo" is remote, but "./a:b" is
    // local.
    if (colon != std::string::npos && colon < url.find('/')) return std::nullopt;
    return url;
}

std::optional<std::string> top_pathspec(const std::vector<WordValue>& args) {
    for (const auto& arg : args)
        if (is_top_pathspec(arg.text)) return arg.text;
    return std::nullopt;
}

}  // namespace engine::terminal::permissions
