#pragma once
// The GTK objects behind a window of the GTK shell, for code that must speak
// GTK itself (window-level tests).

#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/gtk/gtk_shell.hpp"

namespace platform::shell {

GtkWindow* native_window(GtkShell& shell, std::string_view label);
WebKitWebView* native_web_view(GtkShell& shell, std::string_view label);

}  // namespace platform::shell
