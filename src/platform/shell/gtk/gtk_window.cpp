#include "platform/shell/gtk/gtk_window.hpp"

#include "platform/shell/gtk/page_scheme.hpp"

namespace platform::shell {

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

core::Result<bool> GtkWindowHandle::is_visible() { return static_cast<bool>(gtk_widget_get_visible(widget)); }

core::Result<bool> GtkWindowHandle::is_focused() {
    return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(widget)));
}

bool GtkWindowHandle::shows_own_page() const { return is_own_page(webkit_web_view_get_uri(view)); }

}  // namespace platform::shell
