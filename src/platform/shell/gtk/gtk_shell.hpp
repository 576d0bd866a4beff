#pragma once
// The windowed shell: GTK 3 windows, each with a WebKitGTK web view showing the
// embedded front end from the "vestrel" URI scheme, and a status icon as the
// tray (a left click reaches the tray handler, a right click opens the menu;
// a desktop without a tray host never shows it, and the tray's `on_no_host`
// hears so a few seconds after it was made).
//
// Page commands arrive through the script message handler "vestrel" and pass
// the page bridge; events emitted on the application handle are pushed to the
// window's page as `__vestrelDispatch(event, payload)`.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/shell/app_description.hpp"
#include "platform/shell/asset_table.hpp"
#include "platform/shell/shell.hpp"

namespace platform::shell {

class GtkShell final : public Shell {
public:
    // Null when no display can be opened (the caller falls back to headless).
    // `app` and `pages` must outlive the shell.
    static std::unique_ptr<GtkShell> create(AppFolders folders, const AppDescription& app, const AssetTable& pages);
    ~GtkShell() override;

    void post(Task task) override;
    void exit(int code) override;
    void reopen() override;
    Window* window(std::string_view label) override;
    core::Result<void> create_tray(TraySpec spec) override;

    // What a click on the tray icon and a choice in its menu do; the icon's
    // signals call these, and tests call them where no tray host runs.
    void click_tray(const TrayEvent& event);
    void choose_tray_item(const std::string& id);

    // Runs `body` as the body of an async function in the page of window
    // `label`; `done` gets its awaited return value as JSON text, or the error
    // (a rejected promise gives its message).
    void run_page_function(std::string_view label, std::string body,
                           std::function<void(core::Result<std::string>)> done);

    struct Impl;
    Impl& internals() { return *impl_; }  // for gtk/native_access.hpp

protected:
    int run_loop() override;

private:
    GtkShell(AppFolders folders, const AppDescription& app, const AssetTable& pages);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::shell
