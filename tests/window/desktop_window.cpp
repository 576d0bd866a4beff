/*
 * Finds the program's main window on the X display named by DISPLAY and acts on it through Xlib.
 * Each public function opens its own connection, which DisplayHandle closes on return. Each one
 * looks among the root window's direct children for the first whose class hint, title and size all
 * match the constants below. It then reads that window's map state, or sends it the
 * WM_DELETE_WINDOW client message that a window manager sends for its close button.
 */
#include "desktop_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string_view>

namespace window_test {
namespace {

// The main window's class, title and inner size.
constexpr std::string_view kClassName = "vestrel";
constexpr std::string_view kClass = "Vestrel";
constexpr std::string_view kTitle = "Vestrel";
// The size is compared exactly with the attributes Xlib reports, so a window of any other size is
// not found.
constexpr int kWidth = 1200;
constexpr int kHeight = 720;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// Class hint, title and size must all match. The class-hint strings and the title that Xlib
// allocates are freed whenever they were obtained.
bool is_main_window(Display* display, Window window) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return false;
    const bool class_matches = std::string_view(hint.res_name) == kClassName && std::string_view(hint.res_class) == kClass;
    XFree(hint.res_name);
    XFree(hint.res_class);
    char* title = nullptr;
    // A window without a name makes XFetchName fail or leave title null, which counts as no match.
    const bool title_matches = XFetchName(display, window, &title) != 0 && title != nullptr && title == kTitle;
    if (title != nullptr) XFree(title);
    XWindowAttributes attributes{};
    return class_matches && title_matches && XGetWindowAttributes(display, window, &attributes) != 0 &&
           attributes.width == kWidth && attributes.height == kHeight;
}

std::optional<Window> main_window_on(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    // Only the root's direct children are examined, not their descendants.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return std::nullopt;
    std::optional<Window> found;
    // The loop stops at the first matching window.
    for (unsigned i = 0; i < count && !found; ++i) {
        if (is_main_window(display, children[i])) found = children[i];
    }
    // Xlib allocates the child list, and it is freed whether or not a window matched.
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

std::optional<unsigned long> find_main_window() {
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    return main_window_on(display.get());
}

bool main_window_viewable() {
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) return false;
    const auto window = main_window_on(display.get());
    XWindowAttributes attributes{};
    // IsViewable needs the window and all its ancestors mapped, and a missing window gives false.
    return window && XGetWindowAttributes(display.get(), *window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

core::Result<void> close_main_window() {
    DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) return core::fail("cannot open the display");
    const auto window = main_window_on(display.get());
    if (!window) return core::fail("the display has no main window");
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = *window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    // Format 32 makes the data read as longs: the protocol atom first, then the timestamp.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask and no propagation, XSendEvent delivers the event to the client
    // that created the window, the program itself.
    if (XSendEvent(display.get(), *window, False, NoEventMask, &event) == 0) return core::fail("XSendEvent failed");
    // XSync waits until the server has handled the send before success is returned and the
    // connection closed.
    XSync(display.get(), False);
    return {};
}

}  // namespace window_test
