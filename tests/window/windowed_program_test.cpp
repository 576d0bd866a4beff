// Starts the built `vestrel` program on the test display, as the user would, in
// private runtime, data and home folders.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "window/window_fixture.hpp"

namespace window_test {
namespace {

// Starts vestrel with the given flags, waits for setup to decide on the window,
// prints the window's map state, asks it to end with SIGTERM and prints its exit status.
constexpr const char* kScript = R"sh(
"$VESTREL" "$@" >"$WORK/out" 2>&1 &
pid=$!
# A window hidden from the start is never created on the X server at all.
for _ in $(seq 150); do
  grep -q "Setup step 3: initial window" "$WORK/out" && break
  sleep 0.1
done
sleep 1.5
id=$(xwininfo -root -tree | awk '/"Vestrel": \("vestrel" "Vestrel"\)  1200x720/ {print $1; exit}')
if [ -n "$id" ]; then
  xwininfo -id "$id" | awk -F': *' '/Map State/ {print "map=" $2}'
else
  echo "map=absent"
fi
[ -e "$XDG_RUNTIME_DIR/dorvan_notes.lock" ] && echo "lock=present"
kill -TERM $pid
wait $pid
echo "exit=$?"
[ -e "$XDG_RUNTIME_DIR/dorvan_notes.lock" ] || echo "lock=removed"
)sh";

TEST(WindowedProgram, StartsShownOrMinimizedAndEndsCleanlyOnRequest) {
    ASSERT_TRUE(display().ok()) << display().error();
    // A window started with no flags must be mapped and viewable. With --minimized the script
    // prints either a non-viewable map state or "map=absent" when no window was created, and both
    // count as not viewable.
    const struct {
        std::vector<std::string> flags;
        bool viewable;
    } cases[] = {
        {{}, true},
        {{"--minimized"}, false},
    };
    for (const auto& c : cases) {
        // Each case gets its own folders, so the instance lock, data and home of one case cannot
        // affect the other.
        test_support::TempDir dir;
        std::filesystem::create_directories(dir / "run");
        // XDG_RUNTIME_DIR is expected to be owned by the user with 0700 permissions, which
        // owner_all gives.
        std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
        // With bash -c, "vestrel-window-test" becomes $0 of the script, and the flags appended
        // after it become "$@", which the script passes to vestrel.
        std::vector<std::string> argv{"bash", "-c", kScript, "vestrel-window-test"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        // Port 0 lets the operating system pick a free loopback port. The 60 s timeout covers the
        // script's wait of up to 15 s plus its sleeps.
        auto out = core::process::run(argv, {.extra_env = {{"VESTREL", (test_support::build_dir() / "src" / "vestrel").string()},
                                                            {"WORK", dir.path().string()},
                                                            {"XDG_RUNTIME_DIR", (dir / "run").string()},
                                                            {"XDG_DATA_HOME", (dir / "data").string()},
                                                            {"HOME", (dir / "home").string()},
                                                            {"SHELL", "/bin/sh"},
                                                            {"VESTREL_BRIDGE_LISTEN", "127.0.0.1:0"}},
                                             .timeout = 60s});
        ASSERT_TRUE(out.has_value()) << out.error();
        const std::string& text = out->stdout_text;
        const std::string flags = c.flags.empty() ? "(no flags)" : c.flags.front();
        // Without a "map=" line the script never reached its check, so the later expectations
        // would say nothing. The test stops here, showing stderr as well.
        ASSERT_NE(text.find("map="), std::string::npos) << flags << "\n" << text << out->stderr_text;
        EXPECT_EQ(text.find("map=IsViewable") != std::string::npos, c.viewable) << flags << "\n" << text;
        // The lock file must exist while the program runs, SIGTERM must end it with status 0, and
        // the lock must be gone afterwards.
        EXPECT_NE(text.find("lock=present"), std::string::npos) << flags << "\n" << text;
        EXPECT_NE(text.find("exit=0"), std::string::npos) << flags << "\n" << text;
        EXPECT_NE(text.find("lock=removed"), std::string::npos) << flags << "\n" << text;
    }
}

}  // namespace
}  // namespace window_test
