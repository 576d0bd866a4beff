/*
 * Decides which paths a command line would change, or that the line must be asked about, from two
 * tables: the ways each program changes paths (kPathChangingForms) and the options each program
 * reads with a value (kValueOptions). changed_paths first splits the arguments into options and
 * operands with ArgumentReader, which learns from both tables which words are values. It then
 * checks each form of the program in table order: the subcommand and the when, unless and escaping
 * options decide whether a form applies, and its path options, operands and implicit path give the
 * changed paths. Forms that bring in files also fill the record of copied sources, and the result
 * gathers the paths of every form up to the first one that asks.
 */
#include "engine/terminal/permissions/path_operands.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "engine/terminal/permissions/option_tables.hpp"

namespace engine::terminal::permissions {
namespace {

using O = ChangedOperands;

// gzip and gunzip leave their operands alone with one of these.
constexpr std::string_view kGzipWritesNoFile =
    "-c --stdout --to-stdout -t --test -l --list -h --help -V --version -L --license";

// Each entry is one way a program changes paths, and every entry of the program is checked on its
// own, so their paths add up. Option words marked "/" count only when their value holds a slash,
// and those marked "?" take a value only through "=". A word ending in "=" is read as a prefix of
// its argument, as in dd's "of=". An entry that meets an escaping option ends the whole check, so
// the order of a program's entries decides which paths are still kept.
constexpr std::array kPathChangingForms = std::to_array<PathChangingForm>({
    {.program = "rm", .operands = O::All},
    {.program = "rmdir", .operands = O::All},
    {.program = "unlink", .operands = O::All},
    {.program = "shred", .operands = O::All},
    {.program = "touch", .operands = O::All},
    {.program = "mkdir", .operands = O::All},
    {.program = "chmod", .operands = O::All},
    {.program = "chown", .operands = O::All},
    {.program = "chgrp", .operands = O::All},
    {.program = "truncate", .operands = O::All},
    {.program = "tee", .operands = O::All},
    // A link to a file lets every later write through it change the file: with
    // links the sources count as changed too.
    {.program = "cp",
     .operands = O::Last,
     .path_options = "-t --target-directory",
     .all_with = "-l --link -s --symbolic-link",
     .implicit = ".",
     .brings_files = true,
     .copies_sources = true,
     .links_with = "-s --symbolic-link"},
    {.program = "mv",
     .operands = O::All,
     .path_options = "-t --target-directory",
     .brings_files = true,
     .copies_sources = true},
    {.program = "ln",
     .operands = O::Last,
     .path_options = "-t --target-directory",
     .implicit = ".",
     .brings_files = true},
    {.program = "ln", .operands = O::All},
    {.program = "install",
     .operands = O::Last,
     .path_options = "-t --target-directory",
     .all_with = "-d --directory",
     .implicit = "."},
    {.program = "dd", .path_options = "of="},
    {.program = "sed", .operands = O::All, .when = "-i --in-place", .escapes = "-i/ --in-place/"},
    {.program = "tar",
     .path_options = "-C --directory",
     .when = "-x --extract --get",
     .implicit = ".",
     .escapes = "-P --absolute-names",
     .brings_files = true,
     .writes_through_links = true},
    {.program = "tar",
     .path_options = "--one-top-level?",
     .when = "-x --extract --get",
     .relative_to = "-C --directory",
     .brings_files = true,
     .writes_through_links = true},
    {.program = "tar",
     .path_options = "-f --file",
     .when = "-c --create -r --append -u --update -A --catenate --concatenate --delete"},
    {.program = "tar", .operands = O::All, .when = "--remove-files", .relative_to = "-C --directory"},
    {.program = "tar", .path_options = "-g --listed-incremental --index-file --volno-file"},
    // It sets the access times of what it read back, wherever that lies.
    {.program = "tar", .operands = O::All, .when = "--atime-preserve", .relative_to = "-C --directory"},
    {.program = "unzip",
     .path_options = "-d",
     .unless = "-l -t -v -p -c -z -Z",
     .implicit = ".",
     .escapes = "-:",
     .brings_files = true,
     .writes_through_links = true},
    {.program = "zip",
     .operands = O::First,
     .path_options = "-b --temp-path -O --output-file -lf --logfile-path",
     .all_with = "-m --move"},
    {.program = "gzip",
     .operands = O::All,
     .unless = kGzipWritesNoFile},
    {.program = "gunzip",
     .operands = O::All,
     .unless = kGzipWritesNoFile},
    {.program = "rsync",
     .operands = O::Last,
     .path_options = "--log-file --backup-dir -T --temp-dir --partial-dir",
     .all_with = "--remove-source-files --remove-sent-files",
     .remote_operands = true,
     .brings_files = true,
     .copies_sources = true},
    {.program = "uniq", .operands = O::AllButFirst},
    // Programs that write what they read or fetch to a file their options name.
    {.program = "curl",
     .path_options = "-o --output -D --dump-header -c --cookie-jar --trace --trace-ascii --libcurl --stderr "
                     "--etag-save --output-dir --hsts --alt-svc"},
    {.program = "curl", .when = "-O --remote-name --remote-name-all -J --remote-header-name", .implicit = "."},
    // A configuration file may name any of them.
    {.program = "curl", .escapes = "-K --config"},
    {.program = "wget",
     .path_options = "-O --output-document -o --output-file -a --append-output -P --directory-prefix "
                     "--save-cookies --warc-file --hsts-file",
     .implicit = ".",
     .escapes = "-e --execute --config --use-askpass"},
    {.program = "iconv", .path_options = "-o --output"},
    {.program = "shuf", .path_options = "-o --output"},
    {.program = "openssl", .path_options = "-out -keyout -certout -sess_out -writerand -keylogfile"},
    {.program = "split", .operands = O::Last, .implicit = "."},
    {.program = "csplit", .path_options = "-f --prefix", .implicit = "."},
    // Its options are words matched by their first letters ("-ps"): none is read as taking a value.
    {.program = "xxd", .operands = O::Last},
    {.program = "patch",
     .path_options = "-o --output -d --directory -r --reject-file -B --prefix",
     .implicit = ".",
     .writes_through_links = true},
    // Its database, unless opened read-only; its other operands count too,
    // in case an option read here as none took words as its values.
    {.program = "sqlite3", .operands = O::All, .unless = "-readonly --readonly"},
    {.program = "sort", .path_options = "-T --temporary-directory -o --output"},
    // Following links, it would delete what they lead to.
    {.program = "find", .operands = O::StartPoints, .when = "-delete", .implicit = ".", .escapes = "-L -follow"},
    {.program = "tree", .path_options = "-o"},
    // It runs itself again in each folder at the depth -L gives, writing 00Tree.html there.
    {.program = "tree", .operands = O::All, .when = "-R", .implicit = "."},
    {.program = "less", .path_options = "-o --log-file -O --LOG-FILE"},
    {.program = "file", .when = "-C --compile", .implicit = "."},  // writes the compiled magic file here
    {.program = "git", .path_options = "-C --git-dir --work-tree", .place_only = true},
    {.program = "git",
     .subcommand = "clone",
     .operands = O::AllButFirst,
     .path_options = "--separate-git-dir",
     .implicit = ".",
     .brings_files = true},
    {.program = "git", .subcommand = "init", .operands = O::All, .path_options = "--separate-git-dir", .implicit = "."},
    {.program = "git", .subcommand = "worktree add", .operands = O::All, .brings_files = true},
    {.program = "git", .subcommand = "worktree move|remove|repair", .operands = O::All},
    // What these check out may hold links: later writes on the line could go through them.
    {.program = "git",
     .subcommand = "checkout|switch|restore|reset|merge|pull|rebase|cherry-pick|revert|stash|am|apply|read-tree|"
                   "submodule|sparse-checkout|bisect",
     .implicit = ".",
     .brings_files = true},
    {.program = "git", .subcommand = "checkout-index", .path_options = "--prefix", .implicit = ".", .brings_files = true},
    {.program = "git", .subcommand = "apply", .path_options = "--build-fake-ancestor", .escapes = "--unsafe-paths"},
    {.program = "git", .subcommand = "archive", .path_options = "-o --output"},
    {.program = "git",
     .subcommand = "format-patch",
     .path_options = "-o --output-directory",
     .unless = "--stdout",
     .implicit = "."},
    {.program = "git", .subcommand = "bugreport|diagnose", .path_options = "-o --output-directory", .implicit = "."},
    {.program = "git", .subcommand = "bundle create", .operands = O::First},
    {.program = "git", .subcommand = "merge-file", .operands = O::First, .unless = "-p --stdout"},
    {.program = "git", .subcommand = "pack-objects", .operands = O::First, .unless = "--stdout"},
    {.program = "git", .subcommand = "index-pack", .operands = O::All, .path_options = "-o"},
    {.program = "git", .subcommand = "mailsplit", .path_options = "-o"},
    {.program = "git", .subcommand = "mailinfo", .operands = O::All},
    {.program = "git", .subcommand = "unpack-file", .implicit = "."},
    {.program = "git", .subcommand = "fast-export", .path_options = "--export-marks"},
    {.program = "git",
     .subcommand = "fast-import",
     .path_options = "--export-marks",
     .escapes = "--allow-unsafe-features"},
    {.program = "git", .subcommand = "credential-store", .path_options = "--file"},
    {.program = "git", .subcommand = "daemon", .path_options = "--pid-file"},
});

// The options each program reads with a value, so that ArgumentReader takes the following word (or
// the attached rest) as that value and not as an operand. An entry may also mark its first word as
// read in the old style without a dash, that options end at the first operand, and which options
// are still read after operands.
constexpr std::array kValueOptions = std::to_array<ValueOptions>({
    {"cp", "-t --target-directory -S --suffix"},
    {"mv", "-t --target-directory -S --suffix"},
    {"ln", "-t --target-directory -S --suffix"},
    {"install", "-t --target-directory -m --mode -o --owner -g --group -S --suffix --strip-program"},
    {"touch", "-r --reference -d --date -t"},
    {"mkdir", "-m --mode"},
    {"truncate", "-r --reference -s --size"},
    {"chmod", "--reference"},
    {"chown", "--reference --from"},
    {"chgrp", "--reference"},
    {"shred", "-n --iterations -s --size --random-source"},
    {"sed", "-e --expression -f --file -l --line-length"},
    {"tar",
     "-f --file -C --directory -b --blocking-factor -T --files-from -X --exclude-from -K --starting-file "
     "-N --newer --after-date -g --listed-incremental -V --label -H --format -L --tape-length --exclude "
     "--transform --xform --owner --group --mode --mtime --strip-components -I --use-compress-program "
     "--index-file --volno-file --rmt-command "
     "-F --info-script --to-command --checkpoint-action --rsh-command --new-volume-script",
     true},
    {"unzip", "-d -x -P -I -O", false, true, "-d -x"},
    {"zip",
     "-b --temp-path -n --suffixes -t --from-date -tt --before-date -O --output-file -P --password -Z "
     "--compression-method -s --split-size -lf --logfile-path -x --exclude -i --include -TT --unzip-command"},
    {"gzip", "-S --suffix"},
    {"gunzip", "-S --suffix"},
    {"rsync",
     "-e --rsh --rsync-path -f --filter --exclude --include --exclude-from --include-from --files-from -T "
     "--temp-dir --log-file --backup-dir --partial-dir --compare-dest --copy-dest --link-dest "
     "--password-file --chmod --chown --usermap --groupmap --timeout --contimeout --port --suffix "
     "--out-format --log-file-format --max-size --min-size --max-delete --bwlimit -B --block-size -M "
     "--remote-option --iconv --protocol --checksum-choice --compress-choice --skip-compress --info "
     "--debug --modify-window --sockopts --outbuf"},
    {"git",
     "-C -c --git-dir --work-tree --namespace --config-env -o --origin -b -B --branch -u --upload-pack "
     "--reference --reference-if-able --separate-git-dir --depth --shallow-since --shallow-exclude "
     "--config --server-option -j --jobs --filter --template --reason -L"},
    {"uniq", "-f --skip-fields -s --skip-chars -w --check-chars"},
    {"curl",
     "-H --header -d --data --data-raw --data-binary --data-urlencode -X --request -u --user -A --user-agent -e "
     "--referer -x --proxy -m --max-time -w --write-out -F --form -T --upload-file -b --cookie -r --range -E --cert "
     "--key --cacert --connect-timeout --retry -U --proxy-user --url"},
    {"wget", "-U --user-agent --header -t --tries -T --timeout -w --wait -Q --quota -l --level -i --input-file"},
    {"iconv", "-f --from-code -t --to-code"},
    {"shuf", "-n --head-count -i --input-range --random-source"},
    {"split", "-a --suffix-length -b --bytes -C --line-bytes -l --lines -n --number -t --separator "
              "--additional-suffix --filter"},
    {"csplit", "-b --suffix-format -n --digits"},
    {"patch", "-i --input -p --strip -F --fuzz -D --ifdef -V --version-control -z --suffix -Y --basename-prefix"},
    {"sqlite3", "-separator -nullvalue -newline -cmd -init -vfs"},
    {"sort",
     "-k --key -t --field-separator -S --buffer-size -o --output --batch-size --parallel --random-source "
     "--files0-from --compress-program"},
    {"tree", "-L -P -I -H -T --charset --filelimit --timefmt --sort --gitfile --hintro --houtro --infofile"},
    {"less", "-b --buffers -h --max-back-scroll -j --jump-target -k --lesskey-file -p --pattern -P --prompt "
             "-t --tag -T --tag-file -x --tabs -y --max-forw-scroll -z --window"},
    {"file", "-m --magic-file -f --files-from -F --separator -e --exclude -P --parameter"},
});

// Empty words from repeated, leading or trailing separators are dropped: "a  b" gives "a" then "b"
// (the blank at the front of " b" pushes nothing), and an empty list gives none.
std::vector<std::string_view> words_of(std::string_view list, char separator = ' ') {
    std::vector<std::string_view> words;
    while (!list.empty()) {
        const auto blank = list.find(separator);
        if (blank != 0) words.push_back(list.substr(0, blank));
        if (blank == std::string_view::npos) break;
        list.remove_prefix(blank + 1);
    }
    return words;
}

// An option word of the tables without its mark: a "/" (its value must hold a
// slash) or a "?" (it takes a value only when attached with "=").
std::string_view option_name(std::string_view word) {
    // Only one trailing mark is removed: "--in-place/" becomes "--in-place", and a name without a
    // mark is returned as it is.
    return word.ends_with('/') || word.ends_with('?') ? word.substr(0, word.size() - 1) : word;
}

// A linear search of kValueOptions; nullptr for a program without an entry, which then reads no
// option as taking a value from this table.
const ValueOptions* value_options_of(std::string_view program) {
    auto it = std::ranges::find(kValueOptions, program, &ValueOptions::program);
    return it == kValueOptions.end() ? nullptr : &*it;
}

// A part of one of the arguments: every letter of a long cluster may take the
// rest of its word as a value, and none copies it.
struct OptionValue {
    // A view into an argument's text, so a value must not outlive the argument vector it was read
    // from.
    std::string_view text;
    // Values cut from a word by rest_of never count as globbing.
    bool globs = false;
    // Checked by option_given for option words marked "/".
    bool holds_slash = false;

    OptionValue(std::string_view text, bool globs, bool holds_slash) : text(text), globs(globs), holds_slash(holds_slash) {}
    explicit OptionValue(const WordValue& word)
        : OptionValue(word.text, word.globs, word.text.find('/') != std::string::npos) {}
    // The slash search starts at `from`, so a slash before the value does not count:
    // rest_of("-i.bak", 2) is ".bak", with no slash.
    static OptionValue rest_of(std::string_view word, std::size_t from) {
        return {word.substr(from), false, word.find('/', from) != std::string_view::npos};
    }
    // Builds a new owning WordValue from the view, so the result may outlive the arguments.
    WordValue word() const { return {std::string(text), globs}; }
};

struct Option {
    // A long option keeps the full name it stands for even when it was written abbreviated.
    std::string name;  // "-x", "--long", "of="
    std::optional<OptionValue> value;
    // Set by the long-option branch of read when long_names replaced what was written;
    // option_given with `exact` then ignores the option.
    bool abbreviated = false;  // written as a shorter prefix of the name
};

struct ParsedArguments {
    std::vector<Option> options;
    // In command-line order, with any subcommand words first, as operands_for expects.
    std::vector<WordValue> operands;
};

// Reads the arguments as the program's option parser would, from the options
// the tables name for it.
class ArgumentReader {
public:
    // takes_value_ gathers the value-taking options of kValueOptions and the path options. known_
    // gathers every option name the program's forms mention, marks stripped, and is the set that
    // abbreviations, whole-word options and "=" prefixes are matched against.
    explicit ArgumentReader(std::string_view program) {
        if (const auto* values = value_options_of(program)) {
            for (auto word : words_of(values->options)) takes_value_.emplace(word);
            old_style_ = values->old_style_first_word;
        }
        // option_table comes from option_tables.hpp; zip_ is set only for a table of Zip syntax,
        // and values_from_next_words_ only for one of NextWords syntax.
        if (const auto* table = option_table(program)) {
            if (table->syntax == OptionSyntax::Zip) zip_ = table;
            values_from_next_words_ = table->syntax == OptionSyntax::NextWords;
        }
        if (const auto* values = value_options_of(program)) {
            options_first_ = values->options_first;
            for (auto word : words_of(values->options_after_operands)) after_operands_.emplace_back(word);
        }
        // Words ending in "=" are matched as prefixes by operand_prefix, and words ending in "?"
        // take their value only through "=", which the long-option branch reads without consuming
        // the next word.
        for (auto word : path_option_words(program))
            if (!word.ends_with('=') && !word.ends_with('?')) takes_value_.insert(std::string(word));
        for (const auto& form : kPathChangingForms) {
            if (form.program != program) continue;
            // The links_with list is not added here, so an option named only there is never
            // treated as known.
            for (auto list : {form.path_options, form.when, form.unless, form.all_with, form.relative_to, form.escapes})
                for (auto word : words_of(list)) known_.insert(std::string(option_name(word)));
        }
        known_.insert(takes_value_.begin(), takes_value_.end());
    }

    // Walks the words once. An option that takes a value may consume the following word through
    // next_value, which advances the shared index, so that word is never read again as an option
    // or operand.
    ParsedArguments read(const std::vector<WordValue>& args) const {
        ParsedArguments parsed;
        bool operands_only = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& word = args[i].text;
            auto next_value = [&]() -> std::optional<OptionValue> {
                // At the last word nothing is consumed, and the option is kept without a value.
                return i + 1 < args.size() ? std::optional(OptionValue(args[++i])) : std::nullopt;
            };
            // A word goes straight to the operands after "--", when it globs (its expansion is not
            // known), or, for programs whose options come first, once an operand has been seen and
            // the word is not one of the options still read after operands.
            if (operands_only || args[i].globs || (options_first_ && !parsed.operands.empty() && !read_after_operands(word))) {
                parsed.operands.push_back(args[i]);
            } else if (word == "--") {
                // "--" itself is kept neither as option nor as operand.
                operands_only = true;
            } else if (auto prefix = operand_prefix(word)) {
                // A prefix option such as dd's "of=/tmp/x" becomes option "of=" with value
                // "/tmp/x".
                parsed.options.push_back({*prefix, OptionValue::rest_of(word, prefix->size())});
            } else if (word.starts_with("--") && word.size() > 2) {
                const auto eq = word.find('=');
                const std::string name = word.substr(0, eq);
                std::optional<OptionValue> value;
                if (eq != std::string::npos) value = OptionValue::rest_of(word, eq + 1);
                // For cp, "--s" stands for both "--suffix" and "--symbolic-link". Since "--suffix"
                // takes a value, the next word is consumed, and both options are recorded with
                // that value, each marked abbreviated.
                const auto names = long_names(name);
                if (!value && std::ranges::any_of(names, [&](const std::string& n) { return takes_value_.contains(n); }))
                    value = next_value();
                for (const auto& n : names) parsed.options.push_back({n, value, n != name});
            } else if (word.starts_with('-') && word.size() > 1) {
                read_cluster(word, parsed, next_value, false);
            } else if (i == 0 && old_style_) {
                read_cluster("-" + word, parsed, next_value, true);
            } else {
                parsed.operands.push_back(args[i]);
            }
        }
        return parsed;
    }

private:
    static std::vector<std::string_view> path_option_words(std::string_view program) {
        std::vector<std::string_view> words;
        for (const auto& form : kPathChangingForms)
            if (form.program == program)
                for (auto word : words_of(form.path_options)) words.push_back(word);
        return words;
    }

    // An option it still reads after its operands, its value attached or not.
    bool read_after_operands(std::string_view word) const {
        // A prefix match, so "-dout" counts as unzip's "-d" with its value attached.
        return std::ranges::any_of(after_operands_, [&](const std::string& name) { return word.starts_with(name); });
    }

    std::optional<std::string> operand_prefix(const std::string& word) const {
        // Only known names ending in "=" are tried, and the first one in set order that begins the
        // word wins.
        for (const auto& known : known_)
            if (known.ends_with('=') && word.starts_with(known)) return known;
        return std::nullopt;
    }

    // getopt takes any unambiguous abbreviation; every option it may stand for counts.
    std::vector<std::string> long_names(const std::string& name) const {
        // A name the tables know exactly is taken as it is. An unknown name that begins no known
        // long option is kept as written.
        if (known_.contains(name)) return {name};
        std::vector<std::string> names;
        for (const auto& known : known_)
            if (known.starts_with("--") && known.starts_with(name)) names.push_back(known);
        if (names.empty()) names.push_back(name);
        return names;
    }

    template <class Next>
    void read_cluster(const std::string& word, ParsedArguments& parsed, Next& next_value, bool old_style) const {
        // Whole-word options are tried before letters, so openssl's "-out" is not read as "-o",
        // "-u", "-t".
        if (known_.contains(word)) {  // a whole word option such as zip's "-tt"
            parsed.options.push_back({word, takes_value_.contains(word) ? next_value() : std::nullopt});
            return;
        }
        // Old-style words are copies with a "-" in front: their letters take no
        // attached value, and neither do tree's, which take the next words.
        const bool values_follow = old_style || values_from_next_words_;
        const auto last_slash = word.rfind('/');
        // The rest after letter j, with holds_slash true only when the word's last slash lies past
        // j.
        auto rest = [&](std::size_t j) {
            return OptionValue(std::string_view(word).substr(j + 1), false, last_slash != std::string::npos && last_slash > j);
        };
        // Each letter is a short option. For tar, "-xzf a.tar": -x gets the attached rest "zf" and
        // -z gets "f" (neither takes a value, so the loop goes on), and -f, the last letter, takes
        // "a.tar".
        for (std::size_t j = 1; j < word.size(); ++j) {
            std::string name = std::string("-") + word[j];
            // zip reads its options of two letters first ("-ws" is no -w and -s).
            if (zip_ && j + 1 < word.size() && option_arity(*zip_, "-" + word.substr(j, 2)))
                name = "-" + word.substr(j++, 2);
            // With values_follow set, no letter has an attached value, so each value-taking letter
            // consumes the next word instead.
            const bool attached = j + 1 < word.size() && !values_follow;
            if (!takes_value_.contains(name)) {
                // An attached value of an option that may have one ("-i.bak").
                parsed.options.push_back({name, attached ? std::optional(rest(j)) : std::nullopt});
                continue;
            }
            // A value-taking letter with letters after it takes them all as its value and ends the
            // cluster.
            parsed.options.push_back({name, attached ? std::optional(rest(j)) : next_value()});
            if (attached) return;
        }
    }

    // std::less<> lets string_view names be looked up without building strings.
    std::set<std::string, std::less<>> takes_value_;
    std::set<std::string, std::less<>> known_;
    bool old_style_ = false;
    const OptionTable* zip_ = nullptr;
    bool values_from_next_words_ = false;
    bool options_first_ = false;
    std::vector<std::string> after_operands_;
};

// `exact`: abbreviations do not count (for options that would spare the check).
bool option_given(const ParsedArguments& parsed, std::string_view list, bool exact = false) {
    // A word marked "/" matches only an option whose value holds a slash: for sed's "-i/",
    // "-i.bak" does not count, but a value with a slash in it does.
    for (auto word : words_of(list)) {
        const bool needs_slash = word.ends_with('/');
        const auto name = option_name(word);
        for (const auto& option : parsed.options)
            if (option.name == name && !(exact && option.abbreviated) &&
                (!needs_slash || (option.value && option.value->holds_slash)))
                return true;
    }
    return false;
}

// Collects the values of any listed option, in the order they appear on the line. Marks are
// stripped and ignored here, and options given without a value add nothing.
std::vector<WordValue> option_values(const ParsedArguments& parsed, std::string_view list) {
    std::vector<std::string_view> names;
    for (auto word : words_of(list)) names.push_back(option_name(word));
    std::vector<WordValue> values;
    for (const auto& option : parsed.options)
        if (option.value && std::ranges::find(names, option.name) != names.end()) values.push_back(option.value->word());
    return values;
}

// The operands after the form's subcommand, or none when the subcommand differs.
std::optional<std::vector<WordValue>> operands_for(const PathChangingForm& form, const ParsedArguments& parsed) {
    // Each subcommand word may list alternatives split by "|". "worktree add" needs the first two
    // operands to be exactly "worktree" and "add", and an empty subcommand matches every line and
    // returns all operands.
    const auto sub = words_of(form.subcommand);
    if (parsed.operands.size() < sub.size()) return std::nullopt;
    for (std::size_t i = 0; i < sub.size(); ++i) {
        const auto names = words_of(sub[i], '|');
        // A globbing operand never matches a subcommand word.
        if (parsed.operands[i].globs || std::ranges::find(names, parsed.operands[i].text) == names.end())
            return std::nullopt;
    }
    return std::vector<WordValue>(parsed.operands.begin() + static_cast<std::ptrdiff_t>(sub.size()),
                                  parsed.operands.end());
}

// "host:path", "user@host:path", "rsync://host/path".
bool names_another_machine(const std::string& path) {
    const auto colon = path.find(':');
    return colon != std::string::npos && path.find('/') > colon;
}

// find's start points: after its own options (-H, -L, -P, -D LIST, -OLEVEL), the
// words up to the first that begins its expression.
std::vector<WordValue> find_start_points(const std::vector<WordValue>& args) {
    std::size_t i = 0;
    while (i < args.size() && !args[i].globs) {
        const auto& word = args[i].text;
        if (word == "-H" || word == "-L" || word == "-P" || (word.starts_with("-O") && word.size() > 2)) {
            ++i;
        } else if (word == "-D") {
            // -D consumes its list; if that passes the end, both loops simply stop.
            i += 2;
        } else {
            break;
        }
    }
    std::vector<WordValue> points;
    for (; i < args.size(); ++i) {
        const auto& word = args[i].text;
        if (!args[i].globs && (word.starts_with('-') || word == "(" || word == "!" || word == ",")) break;
        points.push_back(args[i]);
    }
    return points;
}

// A form that brings in files: a copy brings its sources (every operand when
// an option named where it writes, else all but the last); anything else
// brings what cannot be known when the line is judged.
void note_brought_files(const PathChangingForm& form, const ParsedArguments& parsed,
                        const std::vector<WordValue>& operands, PathChanges& changes) {
    // copied_from is created only by the first form that brings files. Once reset, it stays empty
    // for the rest of the line, because later calls see brings_files already set.
    if (!changes.brings_files) changes.copied_from.emplace();
    changes.brings_files = true;
    // Any form that brings files other than plain copies (including copies that make links) means
    // the brought files cannot be listed.
    if (!form.copies_sources || option_given(parsed, form.links_with)) {
        changes.copied_from.reset();
        return;
    }
    if (!changes.copied_from) return;
    const bool destination_by_option = !option_values(parsed, form.path_options).empty();
    // "cp a b dir" copies a and b, the last operand being the destination. "cp -t dir a b" copies
    // both operands, and "cp a" with one operand counts it as a source.
    const auto count = destination_by_option || operands.size() < 2 ? operands.size() : operands.size() - 1;
    changes.copied_from->insert(changes.copied_from->end(), operands.begin(),
                                operands.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

// Read-only views of the tables for other parts of the engine.
std::span<const PathChangingForm> path_changing_forms() { return kPathChangingForms; }
std::span<const ValueOptions> value_options() { return kValueOptions; }

bool changes_paths(std::string_view program) {
    return std::ranges::any_of(kPathChangingForms, [&](const PathChangingForm& f) { return f.program == program; });
}

PathChanges changed_paths(std::string_view program, const std::vector<WordValue>& arguments) {
    PathChanges changes;
    // A program with no form changes nothing, and its arguments are not read.
    if (!changes_paths(program)) return changes;
    const auto parsed = ArgumentReader(program).read(arguments);
    for (const auto& form : kPathChangingForms) {
        if (form.program != program) continue;
        auto operands = operands_for(form, parsed);
        if (!operands) continue;
        if (!form.when.empty() && !option_given(parsed, form.when)) continue;
        // Here an abbreviation does not count: only an exact "--stdout" spares the check.
        if (!form.unless.empty() && option_given(parsed, form.unless, true)) continue;
        // The line is asked about as a whole. Paths gathered from earlier forms stay in the
        // result, but later forms are not checked.
        if (!form.escapes.empty() && option_given(parsed, form.escapes)) {
            changes.asks = std::string(program) + " with an option that lets it write anywhere";
            return changes;
        }
        std::vector<WordValue> paths = option_values(parsed, form.path_options);
        const WordValue implicit{std::string(form.implicit), false};
        // Without a path option, "cp a b" changes b, and "cp a" changes the implicit ".". With "-t
        // d", the last operand is not taken here, so only d is changed.
        if (form.operands == O::Last && paths.empty()) {
            if (operands->size() > 1)
                paths.push_back(operands->back());
            else if (!form.implicit.empty())
                paths.push_back(implicit);
        }
        // find's start points come from the raw arguments, because its expression words are not
        // options the tables know.
        if (form.operands == O::StartPoints) {
            const auto points = find_start_points(arguments);
            paths.insert(paths.end(), points.begin(), points.end());
        } else if (option_given(parsed, form.all_with) || form.operands == O::All) {
            // With an all_with option on a Last form, the last operand appears twice: "cp -l a b"
            // gives b, a, b.
            paths.insert(paths.end(), operands->begin(), operands->end());
        } else if (form.operands == O::First && !operands->empty()) {
            paths.push_back(operands->front());
        } else if (form.operands == O::AllButFirst && operands->size() > 1) {
            paths.insert(paths.end(), operands->begin() + 1, operands->end());
        }
        // tar -x with no -C changes ".", the current folder.
        if (paths.empty() && !form.implicit.empty()) paths.push_back(implicit);
        // Checked after this form's paths are gathered but before they are recorded, so they are
        // dropped.
        if (form.remote_operands &&
            std::ranges::any_of(*operands, [](const WordValue& o) { return names_another_machine(o.text); })) {
            changes.asks = std::string(program) + " with a path on another machine";
            return changes;
        }
        std::optional<std::string> base;
        // With several folders given, the last one is the base.
        if (auto folders = option_values(parsed, form.relative_to); !folders.empty()) base = folders.back().text;
        const bool git_work_tree = form.program == "git" && form.brings_files && form.operands == O::None &&
                                   form.path_options.empty();
        // Files are noted as brought only when this form changes some path.
        if (form.brings_files && !paths.empty())
            note_brought_files(form, parsed, *operands, changes);
        for (auto& path : paths)
            changes.paths.push_back({.path = std::move(path),
                                     .base = base,
                                     .written = !form.place_only,
                                     .writes_through_links = form.writes_through_links,
                                     .git_work_tree = git_work_tree});
    }
    return changes;
}

}  // namespace engine::terminal::permissions
