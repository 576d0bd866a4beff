#pragma once
// The desktop layer: what the system reads from and does to the applications on
// the user's desktop. Production code reaches it through `current()`; tests
// install a simulated desktop of their own.
//
// Calls may come from any thread; a backend that must own one thread (as an
// AT-SPI backend must) marshals each call onto it and bounds it with a time
// limit, answering ErrorCode::cannot_complete when the limit passes. Callers
// never rely on two calls running at the same time.
//
// Reads are cheap through snapshots: `snapshot` fetches a window's subtree with
// the named attributes in one batch, and handles taken from it answer reads of
// those attributes from the batch. Reads of other attributes, and reads through
// live handles (`Element::live()`), go to the application.
//
// Private input: a backend never returns the value (AXValue) of a secure field,
// an element whose role or subrole is AXSecureTextField, neither live nor in a
// snapshot; the read fails with ErrorCode::no_value. The engine withholds such
// values as well, whatever a backend returns.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/desktop/element.hpp"
#include "platform/desktop/keys.hpp"

namespace platform::desktop {

// The application in front.
struct FrontApplication {
    std::int32_t pid = 0;
    std::string name;
};

// The front window as the active-window reader reports it.
struct FrontWindow {
    std::string title;
    std::string app_name;
    std::uint64_t process_id = 0;
    std::string process_path;
    double x = 0, y = 0, width = 0, height = 0;
};

// An application installed on the machine (paths are bytes as the file system
// gives them and may be invalid UTF-8).
struct InstalledApplication {
    std::string name;
    std::string bundle_path;
    std::optional<std::string> executable_path;
    std::optional<std::string> icon_path;
};

struct LaunchFailure {
    // True when the launcher itself could not be run.
    bool launcher_unavailable = false;
    // The launcher's error output, or the system error when it could not run.
    std::string text;
};

using ObserverId = std::uint64_t;
using KeyHookId = std::uint64_t;
// Called with the element the notification is about and the notification name
// ("AXValueChanged", "AXFocusedUIElementChanged", ...), on a thread of the
// backend's choosing; handlers must return quickly.
using NotificationHandler = std::function<void(const Element& element, const std::string& notification)>;
using KeyHookHandler = std::function<void(const KeyHookEvent& event)>;

class Desktop {
public:
    virtual ~Desktop() = default;

    // --- elements -----------------------------------------------------------
    // The application element of a process (always a handle; reads fail when
    // no such application exists).
    virtual Element application(std::int32_t pid) = 0;

    // Reads an attribute: from the element's snapshot when the batch fetched
    // it, else from the application.
    Read attribute(const Element& element, std::string_view name);

    // Fetches the subtree under `root` (down to `max_depth` levels below it)
    // with the given attributes; the returned handle reads from the batch.
    virtual std::expected<Element, ErrorCode> snapshot(const Element& root, std::span<const std::string> attributes,
                                                       std::size_t max_depth) = 0;

    virtual Status perform_action(const Element& element, std::string_view action) = 0;
    virtual Status set_attribute(const Element& element, std::string_view name, const Value& value) = 0;
    virtual Status set_selected_range(const Element& element, std::size_t location, std::size_t length) = 0;

    // --- observers ----------------------------------------------------------
    virtual std::expected<ObserverId, ErrorCode> add_observer(std::int32_t pid, std::vector<std::string> notifications,
                                                              NotificationHandler handler) = 0;
    virtual void remove_observer(ObserverId id) = 0;

    // --- front application, installed applications, processes --------------
    // None while nothing is in front (screen saver, login window, empty desktop).
    virtual std::optional<FrontApplication> front_application() = 0;
    virtual core::Result<FrontWindow> front_window() = 0;
    // Refreshes the list and returns every installed application.
    virtual core::Result<std::vector<InstalledApplication>> installed_applications() = 0;
    // Starts (or brings forward) an application by its name.
    virtual std::expected<void, LaunchFailure> launch(std::string_view name) = 0;
    // The process with exactly this name, when one runs.
    virtual std::optional<std::int32_t> pid_of_process(std::string_view process_name) = 0;
    // Brings the application of this process to the front. Success means the
    // request was made; whether the application came forward is for
    // front_application() to tell.
    virtual Status activate(std::int32_t pid) = 0;

    // --- keyboard and clipboard ---------------------------------------------
    // Posts a synthetic key event to the front application.
    virtual core::Result<void> post_key(const KeyEvent& event) = 0;
    // Global key hook: sees every key press and release on the desktop.
    virtual core::Result<KeyHookId> add_key_hook(KeyHookHandler handler) = 0;
    virtual void remove_key_hook(KeyHookId id) = 0;
    // The clipboard's text; none when it holds no text.
    virtual core::Result<std::optional<std::string>> clipboard_text() = 0;
    virtual core::Result<void> set_clipboard_text(std::string_view text) = 0;

    // --- accessibility trust --------------------------------------------------
    // Whether this process may read and act on other applications. With
    // `prompt` the system may ask the user to grant it; the answer is the state
    // at the time of the call.
    virtual bool accessibility_trusted(bool prompt) = 0;

protected:
    virtual Read read_live(const Element& element, std::string_view name) = 0;
};

inline constexpr const char* kNoDesktop = "No desktop is installed";

// Key down then key up of one key code with modifiers.
core::Result<void> press_key(Desktop& desktop, std::uint16_t key_code, Modifiers modifiers);

// The process-wide desktop, which start-up installs. Until one is installed,
// every call fails (ErrorCode::cannot_complete, or the text kNoDesktop).
Desktop& current();
// Installs `desktop` as the process-wide one; nullptr restores the default. The
// caller keeps it alive while it is installed.
void set_current(Desktop* desktop);
// What set_current installed; nullptr while the default serves.
Desktop* installed();

}  // namespace platform::desktop
