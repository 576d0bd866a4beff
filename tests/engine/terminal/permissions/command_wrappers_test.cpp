// Wrappers seen through to the program they run, past their own options, option
// values and leading words, without taking the program's options for theirs.
#include "engine/terminal/permissions/command_wrappers.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace engine::terminal::permissions {
namespace {

// Splits only on whitespace and reads no quotes, so each line below keeps its words free of quotes
// and inner spaces. For example, "xargs -0 -n 1 -I {} rm -r {}" gives nine words, with "rm" at
// index 6.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(CommandWrappers, FindTheProgramPastEachWrappersOwnWords) {
    struct Case {
        std::string line;
        // Indexes of the wrappers seen, outermost first. In "env nice -n 1 sudo timeout 9 rm x"
        // they are env 0, nice 1, sudo 4 and timeout 5, because "-n 1" and "9" are values the
        // wrappers consume.
        std::vector<std::size_t> wrappers_at;
        // When nothing follows a wrapper, that wrapper is the program itself. So "env nice" gives
        // wrappers {0} and program 1, and a bare "env" gives no wrappers and program 0.
        std::size_t program_at;
    };
    // Option values decide the index. "nice -n 5 rm x" puts rm at 3 because -n takes the next
    // word, but "nice -n5" attaches the value and puts rm at 2. In "timeout 5 ls -l" the duration
    // is a leading word, and "-l" is left to ls.
    const Case cases[] = {
        {"rm -rf x", {}, 0},
        {"env rm x", {0}, 1},
        {"env -i A=1 B=2 rm x", {0}, 4},
        {"env - -u HOME --chdir /tmp rm x", {0}, 6},
        {"/usr/bin/env rm x", {0}, 1},
        {"command -p rm x", {0}, 2},
        {"builtin cd x", {0}, 1},
        {"exec -a name -cl rm x", {0}, 4},
        {"nice -n 5 rm x", {0}, 3},
        {"nice -n5 rm x", {0}, 2},
        {"nice -5 rm x", {0}, 2},
        {"nice --adjustment=5 rm x", {0}, 2},
        {"nice --adj 5 rm x", {0}, 3},
        {"nohup rm x", {0}, 1},
        {"timeout 5 ls -l", {0}, 2},
        {"timeout -s KILL -k 1 5s rm x", {0}, 6},
        {"timeout --signal=KILL --preserve-status 5 rm x", {0}, 4},
        {"stdbuf -oL -e 0 rm x", {0}, 4},
        {"setsid -f rm x", {0}, 2},
        {"time -p rm x", {0}, 2},
        {"time -f %e -o log rm x", {0}, 5},
        {"ionice -c 3 -n7 rm x", {0}, 4},
        {"chrt -f 10 rm x", {0}, 3},
        {"taskset -c 0-3 rm x", {0}, 3},
        {"xargs -0 -n 1 -I {} rm -r {}", {0}, 6},
        {"xargs --max-args 1 rm", {0}, 3},
        {"busybox rm x", {0}, 1},
        {"sudo -u root -E rm x", {0}, 4},
        {"sudo --user=root -- rm x", {0}, 3},
        {"sudo HOME=/x rm x", {0}, 2},
        {"doas -u root rm x", {0}, 3},
        {"flock /tmp/l rm x", {0}, 2},
        {"flock -n -w 5 /tmp/l rm x", {0}, 5},
        {"flock --timeout=5 -E 9 /tmp/l rm x", {0}, 5},
        {"setpriv --reuid 1000 --init-groups rm x", {0}, 4},
        {"setpriv --nnp --securebits=+noroot rm x", {0}, 3},
        {"prlimit --nofile=64 rm x", {0}, 2},
        {"prlimit -n64 -o RESOURCE rm x", {0}, 4},
        {"env nice -n 1 sudo timeout 9 rm x", {0, 1, 4, 5}, 7},
        {"runuser -u root rm x", {0}, 3},
        {"runuser -u root -- rm x", {0}, 4},
        {"runuser -p --user=root rm x", {0}, 3},
        {"runuser -uroot -g wheel rm x", {0}, 4},
        // No program after the wrapper: it is the program itself.
        {"env", {}, 0},
        {"env -i A=1", {}, 0},
        {"nice", {}, 0},
        {"ionice -p 42", {}, 0},
        {"sudo -l", {}, 0},
        {"timeout 5", {}, 0},
        {"env nice", {0}, 1},
        {"flock 9", {}, 0},
        {"flock -u /tmp/l", {}, 0},
        {"prlimit -p 42 --nofile=64", {}, 0},
        {"script -q log", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto unwrapped = see_through_wrappers(words_of(c.line));
        EXPECT_EQ(unwrapped.wrappers_at, c.wrappers_at);
        EXPECT_EQ(unwrapped.program_at, c.program_at);
        // No line here hands over a command as text, so any text found would mean a wrapper's word
        // was misread.
        EXPECT_TRUE(unwrapped.command_texts.empty());
    }
}

TEST(CommandWrappers, CommandLinesGivenAsTextAreKept) {
    // The text arrives in several forms: as its own word, glued to the option letter ("-Srm -rf
    // x"), after "=", or as the next word of a long option. For script, the -c text may stand
    // before or after the log file name.
    for (const auto& words : {std::vector<std::string>{"env", "-S", "rm -rf x"},
                                                 {"env", "-Srm -rf x"},
                                                 {"env", "--split-string=rm -rf x"},
                                                 {"env", "--split-string", "rm -rf x"},
                                                 {"flock", "/tmp/l", "-c", "rm -rf x"},
                                                 {"flock", "-n", "/tmp/l", "--command", "rm -rf x"},
                                                 {"script", "-q", "-c", "rm -rf x", "log"},
                                                 {"script", "log", "-e", "--command=rm -rf x"},
                                                 {"script", "-O", "log", "-crm -rf x"}}) {
        SCOPED_TRACE(words[0] + " " + words[1]);
        const auto unwrapped = see_through_wrappers(words);
        EXPECT_EQ(unwrapped.command_texts, std::vector<std::string>{"rm -rf x"});
        // The real command lives only inside the text, so no word of the list is taken as the
        // program.
        EXPECT_EQ(unwrapped.program_at, 0U) << "no program but the text";
    }
}

// env -S splits its string as env does, and the words after it follow the
// string's: one command line, which bash reads back as those very words.
TEST(CommandWrappers, EnvSplitsItsStringBeforeTheWordsAfterIt) {
    struct Case {
        std::vector<std::string> words;
        std::string text;
    };
    // The expected texts show the splitting. The '\_' in the third case becomes a space, and
    // '#comment' is dropped. The '\c' in the fourth ends the string, so "gone" is lost, and the
    // trailing "it's" is requoted as 'it'\''s' so bash reads it back as one word. The '${X}' in
    // the fifth stays unexpanded.
    const Case cases[] = {
        {{"env", "-Srm -rf", "/"}, "rm -rf /"},
        {{"env", "-S", "rm 'a b'  \"c\\\"d\"", "~/x"}, "rm 'a b' 'c\"d' ~/x"},
        {{"env", "-Srm\\_-rf\\_/ #comment", "x"}, "rm -rf / x"},
        {{"env", "-S", "A=1 rm -f \\c gone", "it's"}, "A=1 rm -f 'it'\\''s'"},
        {{"env", "-S${X} y", "z"}, "${X} y z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        const auto unwrapped = see_through_wrappers(c.words);
        EXPECT_EQ(unwrapped.command_texts, std::vector<std::string>{c.text});
        EXPECT_EQ(unwrapped.program_at, 0U) << "no program but the text";
    }
    // An unbalanced quote yields no split at all rather than a guess.
    EXPECT_EQ(env_split_string("a 'b"), std::nullopt) << "a quote that does not close";
}

// su and its twins run a shell: the command lines they give it (-c and its
// spellings) and the words after the user or group (that shell's arguments,
// or sg's command) are all read as command lines; an option's value is not.
TEST(CommandWrappers, SuAndItsTwinsGiveTheirShellTexts) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> texts;
    };
    // After su's "-", the word "root" becomes a shell text and "-c" still takes its value. After
    // "--", every later word, "-c" included, goes to the shell as text. The value of "-s"
    // (/bin/sh) is never a text.
    const Case cases[] = {
        {{"su", "-c", "rm x"}, {"rm x"}},
        {{"su", "-crm x"}, {"rm x"}},
        {{"su", "--command=rm x", "root"}, {"rm x", "root"}},
        {{"su", "-s", "/bin/sh", "--session-command", "rm x"}, {"rm x"}},
        {{"su", "-", "root", "-c", "rm x"}, {"root", "rm x"}},
        {{"su", "--", "root", "-c", "rm x"}, {"root", "-c", "rm x"}},
        {{"runuser", "-l", "root", "-c", "rm x"}, {"root", "rm x"}},
        {{"runuser", "-g", "wheel", "root", "script.sh"}, {"root", "script.sh"}},
        {{"sg", "root", "rm x"}, {"root", "rm x"}},
        {{"sg", "root", "-c", "rm x"}, {"root", "rm x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        const auto unwrapped = see_through_wrappers(c.words);
        EXPECT_EQ(unwrapped.command_texts, c.texts);
        // Each word lands in command_texts, so the list of words itself has no program past the
        // wrapper.
        EXPECT_EQ(unwrapped.program_at, 0U) << "no program but the texts";
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
