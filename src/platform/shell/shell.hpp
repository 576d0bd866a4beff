#pragma once
// The shell layer: what the application needs of the desktop shell it lives in.
//
//   - the window `main` (show, hide, focus, minimise, on-top, move to a named place)
//     and its state queries,
//     with close-requested and destroyed signals to one window-event handler;
//   - a tray icon with a menu, its clicks and menu choices going to the handlers
//     given with it;
//   - application-wide events (`handle()`): native code and the page emit and
//     listen on the same bus;
//   - command calls from the page, handed to one command handler;
//   - run events (exit requested with or without a code, reopen when the
//     application is started again);
//   - the application's data and log folders;
//   - the event loop: `run` on the main thread, `post` onto it from anywhere.
//
// Backends: headless/ (no window; SIGINT/SIGTERM/SIGHUP ask to exit with code 0), fake/
// (records window calls; tests drive every event by hand), gtk/ (the real window).
//
// Threads: the thread that calls `run` is the UI thread. Window operations, tray
// creation and every handler run on it; other threads reach it with `post`.
// `post`, `exit` and `handle()` are safe from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.hpp"
#include "core/json_parse.hpp"
#include "core/result.hpp"
#include "platform/shell/window_position.hpp"

namespace platform::shell {

// An image of raw RGBA pixels, 4 bytes a pixel, rows top to bottom.
struct Icon {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgba;
};

// A window the shell creates at start. Sizes are the inner size in pixels.
struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool center = false;
    bool visible = true;
    bool focus = true;
};

// Where the application keeps its files. `log` receives the log file.
struct AppFolders {
    std::filesystem::path data;
    std::filesystem::path log;
};

class Window {
public:
    virtual ~Window() = default;

    virtual std::string label() const = 0;

    virtual core::Result<void> show() = 0;
    virtual core::Result<void> hide() = 0;
    virtual core::Result<void> set_focus() = 0;
    virtual core::Result<void> minimize() = 0;
    virtual core::Result<void> unminimize() = 0;
    virtual core::Result<void> set_always_on_top(bool on_top) = 0;
    // Moves the window to a named place on the work area of its screen.
    virtual core::Result<void> move_to(WindowPosition position) = 0;

    virtual core::Result<bool> is_visible() = 0;
    virtual core::Result<bool> is_minimized() = 0;
    virtual core::Result<bool> is_focused() = 0;
};

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Other };
    Kind kind = Kind::Other;

    // Only meaningful for CloseRequested: the backend keeps the window when set.
    void prevent_close() { close_prevented = true; }
    bool close_prevented = false;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

// Everything that happens on the tray icon itself (not its menu).
struct TrayEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
};

struct TraySpec {
    std::string id;
    Icon icon;
    std::vector<MenuItem> menu;
    // False: the menu opens on a right click only and left clicks reach `on_event`.
    bool menu_on_left_click = false;
    std::function<void(const std::string& item_id)> on_menu;
    std::function<void(const TrayEvent& event)> on_event;
    // Called once on the UI thread when nothing on the desktop takes the icon
    // (no tray host), so the icon cannot be seen or clicked.
    std::function<void()> on_no_host;
};

struct RunEvent {
    enum class Kind { ExitRequested, Reopen };
    Kind kind = Kind::ExitRequested;

    // ExitRequested: the code asked for (Shell::exit); none when the backend
    // raises the request itself because its last window has gone.
    std::optional<int> exit_code;
    // Reopen: whether any window of the application is visible.
    bool has_visible_windows = false;

    // Only meaningful for ExitRequested: the event loop keeps running when set.
    void prevent_exit() { exit_prevented = true; }
    bool exit_prevented = false;
};

// A page command's answer: a JSON value, or the error text the page receives.
// Must be called exactly once, from any thread.
using CommandReply = std::move_only_function<void(core::Result<nlohmann::ordered_json>&& answer)>;
// Receives every command call of the page: its name and its payload (a JSON value
// with the keys its text repeated; a byte payload arrives as a JSON binary value).
using CommandHandler = std::function<void(const std::string& name, const core::json_parse::CheckedJson& payload,
                                          CommandReply reply)>;

// Work queued for the UI thread; it may own move-only values such as a CommandReply.
using Task = std::move_only_function<void()>;

using WindowEventHandler = std::function<void(Window& window, WindowEvent& event)>;
using RunEventHandler = std::function<void(RunEvent& event)>;
// Runs once on the UI thread when the event loop is ready; an error ends the start.
using SetupFunction = std::function<core::Result<void>()>;

// Exit code of a start that ended because setup failed.
inline constexpr int kFatalExitCode = 101;

class Shell {
public:
    explicit Shell(AppFolders folders);
    virtual ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Registrations; made before `run`.
    void on_window_event(WindowEventHandler handler);
    void on_page_command(CommandHandler handler);

    // Runs the event loop on the calling thread until an exit proceeds and returns
    // its exit code. `setup` runs first, on the loop; when it fails, its error is
    // written to standard error and `run` returns kFatalExitCode.
    int run(SetupFunction setup, RunEventHandler on_run_event);

    // Queues `task` for the UI thread.
    virtual void post(Task task) = 0;
    // Asks the application to exit with `code`: the run-event handler sees
    // ExitRequested with that code, and unless it prevents the exit the loop ends.
    virtual void exit(int code) = 0;

    // The application was started again while it runs: on the UI thread a
    // backend with windows brings its visible ones to the front, as a desktop
    // does for an application it activates, and raises Reopen. Safe from any thread.
    virtual void reopen() = 0;

    // The window with this label, or null.
    virtual Window* window(std::string_view label) = 0;
    // Builds the tray icon; it lives as long as the shell.
    virtual core::Result<void> create_tray(TraySpec spec) = 0;

    // The application-wide event bus. Modules that emit later keep a copy of
    // this shared handle (the terminal executor, listeners registered at setup).
    const std::shared_ptr<core::AppHandle>& handle() const { return handle_; }
    const std::filesystem::path& app_data_dir() const { return folders_.data; }
    const std::filesystem::path& app_log_dir() const { return folders_.log; }

protected:
    // The backend's loop: calls `run_setup` first and returns the exit code.
    virtual int run_loop() = 0;

    // For backends: each returns what the backend must do next.
    // False when setup failed (its error has been written); end with kFatalExitCode.
    bool run_setup();
    // True when the exit proceeds.
    bool deliver_exit_request(std::optional<int> code);
    void deliver_reopen(bool has_visible_windows);
    // True when the window closes (the handler did not prevent it).
    bool deliver_close_requested(Window& window);
    void deliver_destroyed(Window& window);
    // Hands a page call to the command handler; without one the call fails.
    void deliver_page_command(const std::string& name, const core::json_parse::CheckedJson& payload,
                              CommandReply reply);

private:
    AppFolders folders_;
    std::shared_ptr<core::AppHandle> handle_;
    WindowEventHandler window_handler_;
    CommandHandler command_handler_;
    SetupFunction setup_;
    RunEventHandler run_handler_;
};

}  // namespace platform::shell
