/*
 * Tests of the GTK main window through the WindowTest fixture: its size limits, staying unmapped
 * when setup hides it, hiding on close and coming back from the tray while the single-instance
 * lock is kept, the embedded front end under its content security policy, and screenshots of the
 * page and the loading page. Each test hands `drive` a body, and two tests also hand it a setup
 * step returning `core::Result<void>`, one of them a run-event handler as well. GTK is touched
 * only inside `on_ui`, page scripts go through `page`, and waits go through `eventually`. The
 * screenshot tests capture the test display with ImageMagick's `import` and read pixels back with
 * GdkPixbuf through `pixel_of` and `near`.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <tuple>

#include "core/process.hpp"
#include "startup/shell_handlers.hpp"
#include "startup/single_instance.hpp"
#include "window/window_fixture.hpp"

#include "support/test_paths.hpp"

namespace window_test {
namespace {

using platform::shell::ButtonState;
using platform::shell::MouseButton;
using platform::shell::TrayEvent;

// Reads the window's current allocated size; GTK calls belong on the UI thread, so every caller
// wraps it in `on_ui`.
std::pair<int, int> size_of(GtkWindow* window) {
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    return {width, height};
}

// The window opens at 1200x720 titled "Vestrel"; a shrink to 500x300 must stop at 800x600 or more,
// while a grow to 1500x1000 is honoured exactly.
TEST_F(WindowTest, OpensAtItsSizeAndRefusesToShrinkBelowItsMinimum) {
    drive([&] {
        ASSERT_TRUE(eventually([&] { return on_ui([&] { return gtk_widget_get_mapped(GTK_WIDGET(native())) == TRUE; }); }));
        EXPECT_EQ(on_ui([&] { return size_of(native()); }), std::pair(1200, 720));
        EXPECT_EQ(on_ui([&] { return std::string(gtk_window_get_title(native())); }), "Vestrel");

        on_ui([&] { gtk_window_resize(native(), 500, 300); });
        // A fixed pause rather than `eventually`: the refused shrink leaves nothing to wait for,
        // so only the lower bounds are checked afterwards.
        std::this_thread::sleep_for(300ms);
        const auto [width, height] = on_ui([&] { return size_of(native()); });
        EXPECT_GE(width, 800);
        EXPECT_GE(height, 600);

        on_ui([&] { gtk_window_resize(native(), 1500, 1000); });
        // The grow is applied asynchronously by GTK, so the exact size is polled for.
        EXPECT_TRUE(eventually([&] { return on_ui([&] { return size_of(native()); }) == std::pair(1500, 1000); }));
    });
}

// The setup step hides "main" before the body runs; the body then samples the mapped state 20
// times, 50 ms apart (about one second), and any single mapped sample fails the test.
TEST_F(WindowTest, AWindowHiddenBySetupIsNeverMapped) {
    bool ever_mapped = false;
    drive(
        [&] {
            for (int i = 0; i < 20; ++i) {
                // Once a sample is true the `||` short-circuits and `on_ui` is no longer called.
                ever_mapped = ever_mapped || on_ui([&] { return gtk_widget_get_mapped(GTK_WIDGET(native())) == TRUE; });
                std::this_thread::sleep_for(50ms);
            }
        },
        [&]() -> core::Result<void> { return shell->window("main")->hide(); });
    EXPECT_FALSE(ever_mapped);
}

// Closing only hides the window and keeps the lock file; a right click on the tray does nothing, a
// released left click shows the window, and the tray's Quit ends the loop with code 0.
TEST_F(WindowTest, ClosingHidesTheWindowAndTheTrayBringsItBackUntilQuit) {
    auto lock = startup::check_single_instance(temp.path());
    ASSERT_TRUE(lock.has_value()) << lock.error();
    const auto lock_path = lock->path;
    // The path is copied out first because the lock itself is moved into `hold_lock_file`.
    startup::hold_lock_file(std::move(*lock));
    // The startup window-event handler is what turns the close request into a hide.
    shell->on_window_event(startup::on_window_event);

    bool quit_sent = false;
    const int code = drive(
        [&] {
            ASSERT_TRUE(eventually([&] { return *shell->window("main")->is_visible(); }));
            on_ui([&] { gtk_window_close(native()); });
            EXPECT_TRUE(eventually([&] { return on_ui([&] { return !*shell->window("main")->is_visible(); }); }));
            // A non-null window after the close proves it was hidden and not destroyed.
            EXPECT_NE(on_ui([&] { return shell->window("main"); }), nullptr);  // hidden, not destroyed
            EXPECT_TRUE(std::filesystem::exists(lock_path));

            // Right click: nothing for the handler. Left click released: the window is back.
            on_ui([&] { shell->click_tray({TrayEvent::Kind::Click, MouseButton::Right, ButtonState::Up}); });
            EXPECT_FALSE(on_ui([&] { return *shell->window("main")->is_visible(); }));
            on_ui([&] { shell->click_tray({TrayEvent::Kind::Click, MouseButton::Left, ButtonState::Up}); });
            EXPECT_TRUE(on_ui([&] { return *shell->window("main")->is_visible(); }));

            // Set just before Quit, so a zero exit code after `drive` can be tied to this Quit and
            // not to the body ending some other way.
            quit_sent = true;
            on_ui([&] { shell->choose_tray_item("quit"); });
        },
        [&]() -> core::Result<void> {
            // A tray with one "quit" item; `menu_on_left_click` is false, so the left click
            // reaches `on_tray_event`, which the body shows brings the window back.
            return shell->create_tray({.id = "dorvan-main-tray",
                                       .icon = context::built_in_context().app.default_window_icon,
                                       .menu = {{"quit", "Quit", true}},
                                       .menu_on_left_click = false,
                                       .on_menu = [&](const std::string& id) { startup::on_tray_menu(*shell, id); },
                                       .on_event = [&](const TrayEvent& e) { startup::on_tray_event(*shell, e); }});
        },
        [&](platform::shell::RunEvent& event) { startup::on_run_event(*shell, event); });
    EXPECT_TRUE(quit_sent);
    EXPECT_EQ(code, 0);
    // The loop has ended; the process entry removes the lock file after it.
    EXPECT_TRUE(std::filesystem::exists(lock_path));
    // Removes the lock the test took, as the process entry does after its loop ends.
    startup::cleanup_lock_file();
}

TEST_F(WindowTest, ShowsTheEmbeddedFrontEndUnderItsContentSecurityPolicy) {
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        // The loading page's inline script ran (its hash is admitted), the bundle mounted the root.
        EXPECT_EQ(page("return window.global === window;"), nlohmann::json(true));
        EXPECT_EQ(page("return location.href;"), nlohmann::json("vestrel://localhost/index.html"));
        EXPECT_EQ(page("return getComputedStyle(document.documentElement).getPropertyValue('--primary-color').trim();"),
                  nlohmann::json("#3363ad"));

        // Any other inline script is refused.
        EXPECT_EQ(page("const s = document.createElement('script'); s.textContent = 'window.__injected = 1';"
                       " document.body.appendChild(s); await new Promise(r => setTimeout(r, 100));"
                       " return window.__injected === undefined;"),
                  nlohmann::json(true));

        // The page's stored data (a signed-in session) lies in a folder of the user's alone.
        EXPECT_EQ(page("localStorage.setItem('probe', '1'); return localStorage.getItem('probe');"), nlohmann::json("1"));
        // `owner_all` compared exactly means no group or other bits are set at all.
        EXPECT_EQ(std::filesystem::status(temp.path() / "webview").permissions(), std::filesystem::perms::owner_all);

        // Client-side routes and missing files answer with the loading page.
        for (const char* path : {"/settings", "/assets/missing.js"}) {
            // Each fetch answers with a two-element array of the status and whether the body holds
            // the loading text; both paths must give `[200, true]`.
            EXPECT_EQ(page(std::string("const r = await fetch('") + path +
                           "'); return [r.status, (await r.text()).includes('Starting Vestrel...')];"),
                      nlohmann::json({200, true}))
                << path;
        }
    });
}

using Rgb = std::tuple<int, int, int>;

// The colour of one pixel of a PNG file; none when the file cannot be read.
std::optional<Rgb> pixel_of(const std::filesystem::path& png, int x, int y) {
    // The load error is discarded; an unreadable or missing file gives a null pixbuf and so no
    // colour.
    GdkPixbuf* image = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (image == nullptr) return std::nullopt;
    // The pixel's byte offset is `y * rowstride + x * channels`; with a 4800-byte rowstride and 4
    // channels, (340, 80) lies at 80 * 4800 + 340 * 4 = 385360. Only the first three bytes (R, G,
    // B) are read, so any alpha is ignored.
    const guchar* p =
        gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) + x * gdk_pixbuf_get_n_channels(image);
    Rgb rgb{p[0], p[1], p[2]};
    // The colour is copied out before the unref because `p` points into the pixbuf's own buffer.
    g_object_unref(image);
    return rgb;
}

TEST_F(WindowTest, ScreenshotShowsThePage) {
    if (!std::filesystem::exists("/usr/bin/import")) GTEST_SKIP() << "imagemagick's import is not installed";
    const auto shot = test_support::build_dir() / "window-screenshot.png";
    const auto take = [&] {
        auto out = core::process::run(
            {"/usr/bin/import", "-display", display().name(), "-window", "root", shot.string()}, {.timeout = 20s});
        return out && out->success();
    };
    // Without a window manager the window sits at the origin: a point of the page
    // right of the sidebar and below the header shows the page background
    // (#f9f9fb), one outside the window the black root.
    const Rgb page_background{0xf9, 0xf9, 0xfb};
    constexpr int x = 340, y = 80;
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        ASSERT_TRUE(eventually([&] { return through_onboarding(); }));
        // Screenshots are retaken for up to 10 s because the page may paint after it reports ready
        // and after onboarding.
        EXPECT_TRUE(eventually([&] { return take() && pixel_of(shot, x, y) == page_background; }, 10s));
    });
    // The last screenshot is checked again outside `drive`, so a failed wait still reports the
    // colour that was actually seen.
    EXPECT_EQ(pixel_of(shot, x, y), page_background);
    // (1400, 1000) lies outside the 1200x720 window, so it needs a display larger than that and
    // shows the bare root.
    EXPECT_EQ(pixel_of(shot, 1400, 1000), Rgb(0, 0, 0));
}

// A channel-by-channel match within `tolerance` (8 by default); no pixel never matches. For
// example, (0x1e, 0x50, 0x7e) against (0x1c, 0x4e, 0x80) differs by 2 per channel and matches.
bool near(const std::optional<Rgb>& pixel, const Rgb& expected, int tolerance = 8) {
    if (!pixel) return false;
    const auto [r, g, b] = *pixel;
    const auto [er, eg, eb] = expected;
    return std::abs(r - er) <= tolerance && std::abs(g - eg) <= tolerance && std::abs(b - eb) <= tolerance;
}

TEST_F(WindowTest, ScreenshotShowsTheLoadingPage) {
    if (!std::filesystem::exists("/usr/bin/import")) GTEST_SKIP() << "imagemagick's import is not installed";
    const auto shot = test_support::build_dir() / "window-loading-screenshot.png";
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        // Stops the loading page's timers so that it stays in view, then loads it again.
        on_ui([&] {
            WebKitWebView* view = platform::shell::native_web_view(*shell, "main");
            // The script goes into the view's user content manager, so it applies from the reload
            // onwards at document start in the top frame. The local reference is dropped once the
            // manager holds the script.
            WebKitUserScript* freeze = webkit_user_script_new(
                "window.setTimeout = () => 0;", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), freeze);
            webkit_user_script_unref(freeze);
            webkit_web_view_reload(view);
        });
        // Waits for the reloaded document to finish loading with its `#loading` element still
        // present, which the frozen timers keep in place.
        ASSERT_TRUE(eventually([&] {
            return page("return document.readyState === 'complete' && document.getElementById('loading') !== null;") ==
                   nlohmann::json(true);
        }));
        EXPECT_EQ(page("return document.getElementById('loading').innerText.trim();"),
                  nlohmann::json("Starting Vestrel..."));
        // The diagonal gradient runs from #1c4e80 in the top left corner to #6dd5fa in the bottom right.
        EXPECT_TRUE(eventually(
            [&] {
                auto out = core::process::run(
                    {"/usr/bin/import", "-display", display().name(), "-window", "root", shot.string()},
                    {.timeout = 20s});
                // The sample points sit one pixel in from opposite corners of the 1200x720 window,
                // and `near` allows for the gradient's colour at those pixels differing slightly
                // from its end colours.
                return out && out->success() && near(pixel_of(shot, 1, 1), Rgb(0x1c, 0x4e, 0x80)) &&
                       near(pixel_of(shot, 1198, 718), Rgb(0x6d, 0xd5, 0xfa));
            },
            10s));
    });
}

}  // namespace
}  // namespace window_test
