/*
 * Carries out the Window operations of a GTK window by calling GTK on its widget and web view.
 * Every operation answers success except move_to, which fails when the display has no monitor at
 * all. Showing or hiding also marks the window's visibility as decided, and the shell reads that
 * mark at start.
 */
#include "platform/shell/gtk/gtk_window.hpp"

#include "platform/shell/gtk/page_scheme.hpp"

namespace platform::shell {

// Marking the visibility as decided keeps the shell from showing the window again at start, so
// setup's explicit choice wins.
core::Result<void> GtkWindowHandle::show() {
    decided_ = true;
    gtk_widget_show_all(widget);
    return {};
}

core::Result<void> GtkWindowHandle::hide() {
    decided_ = true;
    gtk_widget_hide(widget);
    return {};
}

core::Result<void> GtkWindowHandle::set_focus() {
    gtk_window_present(GTK_WINDOW(widget));
    return {};
}

core::Result<void> GtkWindowHandle::minimize() {
    gtk_window_iconify(GTK_WINDOW(widget));
    return {};
}

core::Result<void> GtkWindowHandle::unminimize() {
    gtk_window_deiconify(GTK_WINDOW(widget));
    return {};
}

core::Result<void> GtkWindowHandle::set_always_on_top(bool on_top) {
    gtk_window_set_keep_above(GTK_WINDOW(widget), on_top);
    return {};
}

// The work area is that of the monitor the window is on; before the window is
// first shown it has no monitor yet, and the display's primary one stands in.
core::Result<void> GtkWindowHandle::move_to(WindowPosition position) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* surface = gtk_widget_get_window(widget);
    // Once the window has a GDK surface, the monitor is the one that holds most of it.
    GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                             : gdk_display_get_primary_monitor(display);
    // A display with no primary monitor falls back to its first one. Only a display without any
    // monitor reaches the failure below.
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return core::fail("No screen to place the window on");
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    // The size is the window's current size, so place_window aligns the window as it is sized now.
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    const ScreenPoint corner = place_window(position, {area.x, area.y, area.width, area.height}, width, height);
    gtk_window_move(GTK_WINDOW(widget), corner.x, corner.y);
    return {};
}

core::Result<bool> GtkWindowHandle::is_visible() { return static_cast<bool>(gtk_widget_get_visible(widget)); }

core::Result<bool> GtkWindowHandle::is_focused() {
    return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(widget)));
}

// A view that has loaded nothing has a null URI, which is_own_page treats as not its own.
bool GtkWindowHandle::shows_own_page() const { return is_own_page(webkit_web_view_get_uri(view)); }

}  // namespace platform::shell
