// What a word may name: brace alternatives with their home folder, and paths
// resolved through links as the kernel resolves them.
#include "engine/terminal/permissions/word_paths.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// The home folder is passed in, so "~" becomes "/home/me"; a word naming another user's home
// ("~other") gives no words at all, as does any "~" when the home folder is unknown, while a
// single-alternative group, a range and an unclosed brace stay literal.
TEST(BraceAlternatives, ExpandAsBashDoesWithEachHomeFolder) {
    struct Case {
        std::string word;
        std::optional<Words> expected;
    };
    const Case cases[] = {
        {"{a.txt,~/dir/file}", Words{"a.txt", "/home/me/dir/file"}},
        {"x{a,b}y{1,2}", Words{"xay1", "xay2", "xby1", "xby2"}},
        {"{a,{b,c}/d}", Words{"a", "b/d", "c/d"}},
        {"{..,sub}/victim", Words{"../victim", "sub/victim"}},
        {"{x}{1..3}*.txt", Words{"{x}{1..3}*.txt"}},
        {"{a,b", Words{"{a,b"}},
        {"~", Words{"/home/me"}},
        {"{a,~other/x}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(brace_alternatives(c.word, "/home/me"), c.expected);
    }
    EXPECT_EQ(brace_alternatives("{a,~/x}", std::nullopt), std::nullopt) << "an unknown home folder";
}

// Groups multiply the words: what the budget cannot pay for is not made.
TEST(BraceAlternatives, EveryWordTheGroupsMultiplyToIsPaidFor) {
    std::string groups;
    // Eight groups of eight alternatives multiply to 8^8 = 16,777,216 words, but the budget is
    // only the string's length (8 × 17 = 136), so expansion must give up and leave the budget
    // spent.
    for (int i = 0; i < 8; ++i) groups += "{a,b,c,d,e,f,g,h}";
    ReadingBudget budget(groups.size());
    EXPECT_EQ(brace_alternatives(groups, std::nullopt, &budget), std::nullopt);
    EXPECT_TRUE(budget.spent());
    // A fresh budget of the same size covers the four words of two two-way groups.
    ReadingBudget enough(groups.size());
    EXPECT_EQ(brace_alternatives("{a,b}{c,d}", std::nullopt, &enough), (Words{"ac", "ad", "bc", "bd"}));
}

TEST(PhysicalPath, FollowsEveryLinkADanglingOneToo) {
    test_support::TempDir dir;
    // The root is made canonical so that links in the temporary folder's own path do not change
    // the expected results.
    const auto root = fs::canonical(dir.path());
    fs::create_directories(root / "outside" / "deep");
    fs::create_directories(root / "ws");
    // A folder link pointing outside the workspace, a dangling link, a relative link to that
    // dangling link, and a two-link loop.
    fs::create_directory_symlink(root / "outside" / "deep", root / "ws" / "link");
    fs::create_symlink(root / "outside" / "not-yet.txt", root / "ws" / "dangling");
    fs::create_symlink("dangling", root / "ws" / "to-dangling");
    fs::create_symlink("loop-b", root / "ws" / "loop-a");
    fs::create_symlink("loop-a", root / "ws" / "loop-b");
    struct Case {
        std::string path;
        std::optional<fs::path> expected;
    };
    // "ws/link/.." ends in outside because the link is followed before "..", while "ws/missing/.."
    // is dropped as text because nothing there exists to follow.
    const Case cases[] = {
        {"ws/link/..", root / "outside"},
        {"ws/link/file.txt", root / "outside" / "deep" / "file.txt"},
        {"ws/dangling", root / "outside" / "not-yet.txt"},
        {"ws/to-dangling", root / "outside" / "not-yet.txt"},
        {"ws/missing/../x", root / "ws" / "x"},
        {"ws/./sub//file", root / "ws" / "sub" / "file"},
        {"ws/loop-a", std::nullopt},
        // Not walked: no file has a longer name, and no path is longer
        {"ws/" + std::string(NAME_MAX + 1, 'a'), std::nullopt},
        {"ws/" + [] {
             // "a/" is repeated until the path exceeds PATH_MAX, while every single name stays
             // well within NAME_MAX.
             std::string deep;
             while (deep.size() <= PATH_MAX) deep += "a/";
             return deep;
         }(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(physical_path(root / c.path), c.expected);
    }
}

TEST(MoveLexically, KeepsTheFolderNormalAsCdMovesIt) {
    struct Case {
        std::string folder;
        std::string path;
        std::string expected;
    };
    // ".." above "/" stays at "/", an empty path leaves the folder as it is, and "//" leads to the
    // root, all without reading the file system.
    const Case cases[] = {
        {"/home/me", "ws", "/home/me/ws"},
        {"/home/me", "./ws//src/", "/home/me/ws/src"},
        {"/home/me", "..", "/home"},
        {"/home/me", "../../../..", "/"},
        {"/home/me", "a/../b/./c/..", "/home/me/b"},
        {"/home/me", "/usr//lib/../bin/", "/usr/bin"},
        {"/", "x", "/x"},
        {"/", "..", "/"},
        {"/home/me", "", "/home/me"},
        {"/home/me", "//", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " + " + c.path);
        std::string folder = c.folder;
        move_lexically(folder, c.path);
        EXPECT_EQ(folder, c.expected);
        // The in-place form and the returning form must agree.
        EXPECT_EQ(moved_lexically(c.folder, c.path), c.expected);
    }
}

}  // namespace
}  // namespace engine::terminal::permissions
