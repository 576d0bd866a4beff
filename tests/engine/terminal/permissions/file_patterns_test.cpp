// File-name patterns as bash matches them, walked entry by entry on the line's
// budget: what bash matches is never missed, and a walk the budget or a stop
// ends fails with the reason instead of running on.
#include "engine/terminal/permissions/file_patterns.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stop_token>
#include <thread>

#include "support/temp_dir.hpp"

namespace engine::terminal::permissions {
namespace {

namespace fs = std::filesystem;

TEST(FilePatterns, APatternMayNameATextPartByPart) {
    struct Case {
        std::string pattern;
        std::string text;
        bool could_be;
    };
    // An unclosed "[" is literal, as "/[a" shows. Both "!" and "^" negate a bracket. A "]" that
    // comes first, is escaped, or sits in "[.].]" does not close the bracket.
    const Case cases[] = {
        {"/?*", "/*", true},
        {"/*", "/", false},
        {"/*", "/*", true},
        {"*", "/", false},
        {"/*/", "/home", true},
        {"/h*e/*", "/home/me", true},
        {"/h*e/*", "/home", false},
        {"/[a-c]*", "/bin", true},
        {"/[!a-c]*", "/bin", false},
        {"/[^a-c]*", "/dev", true},
        {"/[[:alpha:]]in", "/bin", true},
        {"/[]]x", "/]x", true},
        {"/\\*", "/*", true},
        {"/\\*", "/a", false},
        {"/?", "/é", true},
        {"/a*b*c", "/aXbYbZc", true},
        {"/a*b*c", "/aXbYbZ", false},
        {"/[a", "/[a", true},
        // Where a bracket ends: not at a "]" escaped or closing a class inside it
        {"/[\\]a]", "/]", true},
        {"/[\\]a]", "/a", true},
        {"/[[.].]]", "/]", true},
        {"/[[.].]]", "/]]", false},
        {"/[!]]", "/]", false},
        {"/[!]]", "/a", true},
        {"/*[[[x", "/aa[[[x", true},
        {"/*[[[x", "/aa[[x", false},
        {"/" + std::string(2000, '*') + "x", "/" + std::string(200, 'a'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + " ~ " + c.text);
        // The budget is sized by the pattern's length, as in the tests that follow.
        ReadingBudget budget(c.pattern.size());
        EXPECT_EQ(pattern_could_be(c.pattern, c.text, budget), c.could_be);
    }
}

// Each step of a comparison is paid as it is made: a stop ends even one
// comparison of a long name with a long pattern, whose steps are the product
// of their lengths.
TEST(FilePatterns, AStopEndsOneLongComparison) {
    // The "[" run never closes, so it is literal, and comparing it against the "[" run in the name
    // costs about 20000 × 20000 steps.
    const std::string pattern = "/*" + std::string(20000, '[') + "x";
    const std::string name = "/" + std::string(20000, '[') + "y";
    std::stop_source stop;
    // A budget of 2^40 cannot run out here, so only the stop can end the comparison.
    ReadingBudget budget(std::size_t{1} << 40, stop.get_token());
    const auto start = std::chrono::steady_clock::now();
    // Requests the stop 100 ms after the start, while the comparison is still running.
    std::thread stopper([&] {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100));
        stop.request_stop();
    });
    EXPECT_FALSE(pattern_could_be(pattern, name, budget));
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_EQ(budget.cut_short_reason(), "the run was stopped");
    // Ending well under a second shows that the stop is checked inside the single comparison.
    EXPECT_LT(ended - start, std::chrono::seconds(1));
}

class PatternWalk : public testing::Test {
protected:
    void SetUp() override {
        // Canonical, so that walk results share this prefix and lexically_relative strips it.
        root = fs::canonical(dir.path());
        for (const auto* name : {"a.txt", "b.txt", "c.log", ".hidden.txt", "sub/d.txt", "sub/deeper/e.txt"}) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << "x";
        }
        // The "up" link leads to "/", giving directory links to follow and a tree too large to
        // walk.
        fs::create_directory_symlink("/", root / "up");
    }

    // Results are made relative and sorted, so the comparisons below do not depend on walk order.
    std::vector<std::string> walked(const std::string& pattern) const {
        ReadingBudget budget(pattern.size());
        auto found = walk_pattern((root / pattern).string(), budget, 10000);
        EXPECT_TRUE(found) << (found ? "" : found.error());
        auto paths = found.value_or(std::vector<std::string>{});
        for (auto& path : paths) path = fs::path(path).lexically_relative(root).string();
        std::ranges::sort(paths);
        return paths;
    }

    test_support::TempDir dir;
    fs::path root;
};

TEST_F(PatternWalk, FindsWhatBashFindsThroughLinksButNotHiddenNames) {
    using Paths = std::vector<std::string>;
    EXPECT_EQ(walked("*.txt"), (Paths{"a.txt", "b.txt"}));
    // Hidden names match only when the pattern's part itself starts with ".".
    EXPECT_EQ(walked(".*.txt"), (Paths{".hidden.txt"}));
    EXPECT_EQ(walked("*/*.txt"), (Paths{"sub/d.txt"}));
    EXPECT_EQ(walked("s?b/deeper/*"), (Paths{"sub/deeper/e.txt"}));
    EXPECT_EQ(walked("*/deeper/e.txt"), (Paths{"sub/deeper/e.txt"}));
    EXPECT_EQ(walked("*/missing.txt"), Paths{});
    EXPECT_EQ(walked("[ab].txt"), (Paths{"a.txt", "b.txt"}));
    // Matches "up/etc" through the link to "/".
    EXPECT_EQ(walked("u?/e?c"), (Paths{"up/etc"}));
}

TEST_F(PatternWalk, TheBudgetTheStopAndTheMatchLimitEndTheWalk) {
    // Six wildcard levels below "/" cost more than a budget sized by the pattern's length.
    const auto through_root = (root / "up/*/*/*/*/*/*/x").string();
    ReadingBudget budget(through_root.size());
    const auto spent = walk_pattern(through_root, budget, 1000000);
    ASSERT_FALSE(spent);
    EXPECT_TRUE(budget.spent());
    EXPECT_NE(budget.cut_short_reason()->find("costs more"), std::string::npos);

    std::stop_source stop;
    // The stop is requested before the walk begins, so the walk fails with the stop's reason.
    stop.request_stop();
    ReadingBudget stopped(through_root.size(), stop.get_token());
    EXPECT_FALSE(walk_pattern(through_root, stopped, 1000000));
    EXPECT_EQ(stopped.cut_short_reason(), "the run was stopped");

    ReadingBudget ample(through_root.size());
    // The root holds more than two entries, so a match limit of 2 ends the walk with its own
    // error.
    const auto many = walk_pattern((root / "up/*").string(), ample, 2);
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error(), "a pattern with too many matches");
}

}  // namespace
}  // namespace engine::terminal::permissions
