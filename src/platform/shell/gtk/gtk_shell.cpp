/*
 * Runs the application on GTK with one WebKit web view per configured window. All views share one
 * web context whose stored data lives in a user-only folder and whose pages come from a registered
 * scheme. A page's message goes to the PageBridge along with the window's label, whether it shows
 * the application's own page, and the per-shell page key. The answer returns through a pending
 * reply, and application events are pushed back into the own pages as scripts. Work from other
 * threads goes through on_ui, which drops tasks once the shell is destroyed. run_loop adds signal
 * sources, runs setup, shows the windows setup left alone, and runs the GLib loop until quit.
 */
#include "platform/shell/gtk/gtk_shell.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/random.h>

#include <array>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "platform/shell/gtk/gtk_window.hpp"
#include "platform/shell/gtk/native_access.hpp"
#include "platform/shell/gtk/page_reply.hpp"
#include "platform/shell/gtk/page_scheme.hpp"
#include "platform/shell/gtk/ui_queue.hpp"
#include "platform/shell/opener.hpp"
#include "platform/shell/page_bridge.hpp"
#include "platform/shell/page_server.hpp"

namespace platform::shell {
namespace {

constexpr const char* kMessageHandler = "vestrel";
// A tray host embeds the status icon within moments of its creation; after this
// long without one, the desktop shows no tray.
constexpr guint kTrayHostWaitSeconds = 3;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = core::logger_for("Vestrel::platform::shell::gtk");
    return logger;
}

GdkPixbuf* pixbuf_from(const Icon& icon) {
    // The RGBA buffer must hold width × height × 4 bytes, e.g. 1024 for a 16 × 16 icon. A zero
    // width or any other size gives nullptr, which callers treat as no image.
    if (icon.width == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return nullptr;
    // g_bytes_new copies the pixels and the pixbuf takes its own reference to the GBytes, so this
    // reference can be dropped here.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

// 128 bits from the kernel's generator, as hex.
std::string fresh_page_key() {
    std::array<unsigned char, 16> bytes{};
    // A short read or an error throws, so no shell is built with a partial key.
    if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("no random bytes for the page key");
    }
    std::string key;
    // Each byte becomes two lower-case hex digits, so the key is always 32 characters long.
    for (unsigned char byte : bytes) key += fmt::format("{:02x}", byte);
    return key;
}

}  // namespace

struct GtkShell::Impl {
    GtkShell& owner;
    const AppDescription& app;
    std::unique_ptr<PageBridge> bridge;
    WebKitWebContext* web_context = nullptr;
    std::vector<std::unique_ptr<GtkWindowHandle>> windows;
    std::optional<TraySpec> tray;
    GtkStatusIcon* status_icon = nullptr;
    GtkWidget* tray_menu = nullptr;
    guint tray_host_check = 0;  // pending until it has run
    GMainLoop* loop = nullptr;
    // Set by quit and returned by run_loop; it stays 0 unless an exit with another code proceeds.
    int exit_code = 0;
    core::AppHandle::ListenerId event_forwarder = 0;
    // The Unix signal sources that run_loop adds; the destructor removes them.
    std::vector<guint> signal_sources;
    // Work queued for this shell is dropped once the shell is gone (the main
    // context outlives it, and tests build several shells in one process).
    const std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

    // Handed to the application's own page alone (the top frame, on its own
    // origin); its messages carry it back. Frames of other origins in the page
    // share the message handler but cannot read it.
    const std::string page_key = fresh_page_key();

    Impl(GtkShell& shell, const AppDescription& hosted) : owner(shell), app(hosted) {}

    void on_ui(Task task) {
        // The task holds its own reference to alive, so the flag can still be read after the Impl
        // is gone; a task queued before destruction then does nothing.
        queue_on_ui([alive = alive, task = std::move(task)]() mutable {
            if (*alive) task();
        });
    }

    // --- pages -----------------------------------------------------------------

    static gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
        auto* window = static_cast<GtkWindowHandle*>(data);
        Impl& self = window->shell();
        // The bridge's callback shares this object, so the reply can be sent after this handler
        // has returned.
        auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
        // A message posted as text is taken as written (a key repeated in it must
        // stay visible to the checks); any other value is turned into JSON text.
        gchar* json_text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
        // When the conversion yields nothing, the bridge gets an empty message.
        const std::string message = json_text != nullptr ? json_text : "";
        g_free(json_text);
        const PageCaller caller{
            .window_label = window->label(), .own_page = window->shows_own_page(), .page_key = self.page_key};
        // The bridge decides from the caller's label, own-page flag and key whether to run the
        // command. Every answer, success or error, is wrapped by reply_envelope.
        self.bridge->handle(message, caller, [pending](core::Result<nlohmann::ordered_json>&& answer) {
            pending->send(reply_envelope(answer));
        });
        // TRUE tells WebKit that this handler takes the message and will answer through the reply.
        return TRUE;
    }

    void push_event(const std::string& event, const nlohmann::json& payload) {
        const auto dump = [](const nlohmann::json& value) {
            // Invalid UTF-8 is replaced instead of throwing. The event name is dumped as a quoted
            // JSON string, so both values become literal script arguments.
            return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        };
        // A script whose value is a promise is refused by the web view; end with undefined.
        std::string script = fmt::format("window.__vestrelDispatch && window.__vestrelDispatch({}, {}); undefined;",
                                         dump(event), dump(payload));
        // This lambda captures this; the alive check in on_ui keeps it from running once the shell
        // is gone.
        on_ui([this, script = std::move(script)] {
            for (const auto& window : windows) {
                // Only windows showing the application's own page receive events.
                if (!window->shows_own_page()) continue;
                webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr);
            }
        });
    }

    // A click on a link that targets a new window hands web and mail links to
    // the desktop's browser or mail program; the window itself never opens another.
    // Nor does the application's page navigate itself away from its own origin
    // (a link, a form or a script): its commands must stay with its own page.
    // Its frames may show a cloud browser viewer, from the hosts the page's
    // policy admits as viewers, and nothing else.
    static gboolean on_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
        auto* window = static_cast<GtkWindowHandle*>(data);
        // Response decisions are checked separately, and all other decision kinds keep WebKit's
        // default handling.
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return refuse_viewer_as_page(decision);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            // A window not showing the application's page is left alone, as is any navigation to
            // the own origin.
            if (!window->shows_own_page() || is_own_page(uri)) return FALSE;
            // The navigation decision cannot tell a frame from the page itself;
            // the response decision below keeps a viewer host out of the page.
            if (uri != nullptr && frame_host_admits(page_frame_hosts(), uri)) return FALSE;
            log()->warn("refused a navigation of the application's page to another origin");
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // A new-window request is always refused. When it is a clicked web or mail link from the
        // own page, the link is first handed to the desktop, and a failure there is only logged.
        if (window->shows_own_page() && uri != nullptr &&
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
            is_openable_link(uri)) {
            if (auto opened = open_with_default_handler(uri); !opened) log()->warn("{}", opened.error());
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // A viewer host's page arriving for the window's own frame (the page itself)
    // is refused; in a frame it may load.
    static gboolean refuse_viewer_as_page(WebKitPolicyDecision* decision) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Subframes and subresources pass, so a viewer host can still load inside a frame.
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (uri == nullptr || is_own_page(uri) || !frame_host_admits(page_frame_hosts(), uri)) return FALSE;
        log()->warn("refused a viewer host's page in place of the application's page");
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // --- windows ---------------------------------------------------------------

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* window = static_cast<GtkWindowHandle*>(data);
        // A delete-event handler returning TRUE keeps the window open, so a close the handlers
        // prevent leaves it on screen.
        return window->shell().owner.deliver_close_requested(*window) ? FALSE : TRUE;
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* window = static_cast<GtkWindowHandle*>(data);
        Impl& self = window->shell();
        self.owner.deliver_destroyed(*window);
        // Clearing the pointers marks the handle as gone. window(), the native lookups and the
        // destructor skip it, while the handle itself stays in windows.
        window->widget = nullptr;
        window->view = nullptr;
        bool any_left = false;
        for (const auto& other : self.windows) any_left = any_left || other->widget != nullptr;
        // The last window has gone: the shell asks to exit, without a code.
        if (!any_left && self.owner.deliver_exit_request(std::nullopt)) self.quit(0);
    }

    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
        // Only the iconified bit is tracked; FALSE lets other handlers see the event as well.
        static_cast<GtkWindowHandle*>(data)->minimized = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }

    void create_window(const WindowConfig& config) {
        auto handle = std::make_unique<GtkWindowHandle>(*this, config);
        GtkWindowHandle* window = handle.get();

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // This handler name must match the detail of the signal connected below.
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
        const std::string key_script =
            fmt::format("Object.defineProperty(window, '__vestrelPageKey', {{ value: '{}' }});", page_key);
        const std::string own_pages = std::string(kPageOrigin) + "*";
        const char* allowed[] = {own_pages.c_str(), nullptr};
        // The key script goes into the top frame only, only on addresses starting with
        // kPageOrigin, and before the page's own scripts run.
        WebKitUserScript* key = webkit_user_script_new(key_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
        webkit_user_content_manager_add_script(content, key);
        webkit_user_script_unref(key);
        g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", kMessageHandler).c_str(),
                         G_CALLBACK(on_page_message), window);
        window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                    "user-content-manager", content, nullptr));
        // The web view now holds its own reference to the content manager.
        g_object_unref(content);
        // The page is a form and a chat: drawn in software it needs no GPU
        // context in the web process (without a GPU, that is a software GL
        // renderer of tens of megabytes).
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(window->view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

        window->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* gtk_window = GTK_WINDOW(window->widget);
        gtk_window_set_title(gtk_window, config.title.c_str());
        gtk_window_set_default_size(gtk_window, config.width, config.height);
        gtk_window_set_resizable(gtk_window, config.resizable);
        gtk_window_set_decorated(gtk_window, config.decorations);
        gtk_window_set_deletable(gtk_window, config.closable);
        if (config.center) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
        // Minimum-size hints apply when either bound is set; a missing bound becomes 0.
        if (config.min_width || config.min_height) {
            GdkGeometry hints{};
            hints.min_width = config.min_width.value_or(0);
            hints.min_height = config.min_height.value_or(0);
            gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        }
        // When the default icon is invalid, the window keeps GTK's own icon.
        if (GdkPixbuf* icon = pixbuf_from(app.default_window_icon)) {
            gtk_window_set_icon(gtk_window, icon);
            g_object_unref(icon);
        }
        gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));
        // Every handler gets the handle as user data, which is how the destructor disconnects
        // them.
        g_signal_connect(window->widget, "delete-event", G_CALLBACK(on_delete), window);
        g_signal_connect(window->widget, "destroy", G_CALLBACK(on_destroy), window);
        g_signal_connect(window->widget, "window-state-event", G_CALLBACK(on_window_state), window);
        g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_policy), window);

        // The page is always loaded from the application's own origin plus the configured path.
        webkit_web_view_load_uri(window->view, (std::string(kPageOrigin) + config.url).c_str());
        // Windows are built here but not shown; run_loop shows them after setup.
        windows.push_back(std::move(handle));
    }

    // --- tray ------------------------------------------------------------------

    static gboolean on_tray_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        // A double press becomes DoubleClick and a release gives Up. Every button other than 1 and
        // 3 counts as Middle.
        TrayEvent tray{.kind = event->type == GDK_2BUTTON_PRESS ? TrayEvent::Kind::DoubleClick : TrayEvent::Kind::Click,
                       .button = event->button == 1   ? MouseButton::Left
                                 : event->button == 3 ? MouseButton::Right
                                                      : MouseButton::Middle,
                       .state = event->type == GDK_BUTTON_RELEASE ? ButtonState::Up : ButtonState::Down};
        self.owner.click_tray(tray);
        return tray.button == MouseButton::Left;  // the right button goes on to "popup-menu"
    }

    static void on_tray_popup(GtkStatusIcon*, guint, guint, gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        if (self.tray_menu != nullptr) gtk_menu_popup_at_pointer(GTK_MENU(self.tray_menu), nullptr);
    }

    static gboolean on_tray_host_check(gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        // The source ends itself by returning G_SOURCE_REMOVE, so the ID is cleared first to keep
        // the destructor from removing it again.
        self.tray_host_check = 0;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const bool embedded = gtk_status_icon_is_embedded(self.status_icon);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!embedded && self.tray && self.tray->on_no_host) self.tray->on_no_host();
        return G_SOURCE_REMOVE;
    }

    void quit(int code) {
        exit_code = code;
        // Before run_loop has created the loop, only the code is stored.
        if (loop != nullptr) g_main_loop_quit(loop);
    }
};

namespace {

// The page's stored data (its local storage and databases hold the signed-in
// session) lives in a folder only the user can open, not in WebKit's default
// world-readable one.
WebKitWebContext* private_web_context(const std::filesystem::path& folder) {
    std::error_code error;
    // Failures to create the folder or restrict it to 0700 are logged, and the context is still
    // built.
    std::filesystem::create_directories(folder, error);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
    if (error) core::logger_for("Vestrel::platform::shell")->warn("web view data folder: {}", error.message());
    const std::string data = (folder / "data").string();
    const std::string cache = (folder / "cache").string();
    // Stored data and cache go into separate subfolders of the private folder.
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // One local page that is never navigated away from: no memory cache of
    // other pages, no back-forward cache.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}  // namespace

GtkShell::GtkShell(AppFolders folders, const AppDescription& app, const AssetTable& pages)
    : Shell(std::move(folders)), impl_(std::make_unique<Impl>(*this, app)) {
    // The bridge hands each command it accepts to the Shell base's deliver_page_command, together
    // with its reply.
    impl_->bridge = std::make_unique<PageBridge>(
        app, handle(),
        [this](const std::string& name, const core::json_parse::CheckedJson& args, CommandReply reply) {
            deliver_page_command(name, args, std::move(reply));
        });
    // The context must exist before the scheme is registered on it and before any window's view is
    // created with it.
    impl_->web_context = private_web_context(app_data_dir() / "webview");
    register_page_scheme(impl_->web_context, pages);
    for (const WindowConfig& config : app.windows) impl_->create_window(config);
    // Every application event is forwarded to the pages; the listener ID lets the destructor stop
    // this.
    impl_->event_forwarder = handle()->listen_any(
        [impl = impl_.get()](const std::string& event, const nlohmann::json& payload) { impl->push_event(event, payload); });
}

std::unique_ptr<GtkShell> GtkShell::create(AppFolders folders, const AppDescription& app, const AssetTable& pages) {
    // When GTK cannot initialise, for example with no display, create returns nullptr instead of a
    // shell.
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(folders), app, pages));
}

// Setting alive to false first makes tasks already queued on the main context do nothing when they
// run.
GtkShell::~GtkShell() {
    *impl_->alive = false;
    // Event forwarding stops before any window is torn down.
    handle()->unlisten(impl_->event_forwarder);
    for (guint source : impl_->signal_sources) g_source_remove(source);
    if (impl_->tray_host_check != 0) g_source_remove(impl_->tray_host_check);
    for (auto& window : impl_->windows) {
        if (window->widget != nullptr) {
            // Handlers are disconnected before the widget is destroyed, so on_destroy never runs
            // during teardown and no destroyed or exit request is raised.
            g_signal_handlers_disconnect_by_data(window->widget, window.get());
            g_signal_handlers_disconnect_by_data(window->view, window.get());
            g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view), window.get());
            gtk_widget_destroy(window->widget);
        }
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (impl_->status_icon != nullptr) g_object_unref(impl_->status_icon);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (impl_->tray_menu != nullptr) gtk_widget_destroy(impl_->tray_menu);
    if (impl_->web_context != nullptr) g_object_unref(impl_->web_context);
    if (impl_->loop != nullptr) g_main_loop_unref(impl_->loop);
}

void GtkShell::post(Task task) { impl_->on_ui(std::move(task)); }

void GtkShell::exit(int code) {
    // The exit request is delivered on the UI thread, and the loop quits with the code only when a
    // handler lets the request proceed.
    impl_->on_ui([this, code] {
        if (deliver_exit_request(code)) impl_->quit(code);
    });
}

void GtkShell::reopen() {
    impl_->on_ui([this] {
        bool any_visible = false;
        for (auto& window : impl_->windows) {
            // Destroyed and hidden windows are skipped, so only windows already on screen are
            // presented.
            if (window->widget == nullptr || !gtk_widget_get_visible(window->widget)) continue;
            any_visible = true;
            // Raised, restored when minimised, and given the focus.
            gtk_window_present(GTK_WINDOW(window->widget));
        }
        deliver_reopen(any_visible);
    });
}

Window* GtkShell::window(std::string_view label) {
    for (auto& window : impl_->windows) {
        // Destroyed windows are never returned, even though their handles remain in the list.
        if (window->widget != nullptr && window->label() == label) return window.get();
    }
    return nullptr;
}

core::Result<void> GtkShell::create_tray(TraySpec spec) {
    // A shell has at most one tray; a second call fails with the first tray's id.
    if (impl_->tray) return core::fail(fmt::format("Tray {} exists already", impl_->tray->id));
    GdkPixbuf* pixbuf = pixbuf_from(spec.icon);
    // A rejected icon fails the call before any menu or status icon exists.
    if (pixbuf == nullptr) return core::fail("The tray icon has no image");

    impl_->tray_menu = gtk_menu_new();
    for (const MenuItem& item : spec.menu) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
        gtk_widget_set_sensitive(entry, item.enabled);
        // Each entry keeps its own copy of the item id, freed along with the entry. activate reads
        // it back for choose_tray_item.
        g_object_set_data_full(G_OBJECT(entry), "vestrel-item", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* entry, gpointer data) {
                             static_cast<GtkShell*>(data)->choose_tray_item(
                                 static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "vestrel-item")));
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(impl_->tray_menu), entry);
    }
    gtk_widget_show_all(impl_->tray_menu);

    // A status icon gives exactly the tray's semantics: "button-*-event" for the
    // clicks, "popup-menu" for the context menu.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    impl_->status_icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    gtk_status_icon_set_tooltip_text(impl_->status_icon, impl_->app.product_name.c_str());
    gtk_status_icon_set_title(impl_->status_icon, impl_->app.product_name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(pixbuf);
    g_signal_connect(impl_->status_icon, "button-press-event", G_CALLBACK(&Impl::on_tray_button), impl_.get());
    g_signal_connect(impl_->status_icon, "button-release-event", G_CALLBACK(&Impl::on_tray_button), impl_.get());
    g_signal_connect(impl_->status_icon, "popup-menu", G_CALLBACK(&Impl::on_tray_popup), impl_.get());
    impl_->tray = std::move(spec);
    // A one-shot check, after kTrayHostWaitSeconds, of whether a tray host embedded the icon.
    impl_->tray_host_check = g_timeout_add_seconds(kTrayHostWaitSeconds, &Impl::on_tray_host_check, impl_.get());
    return {};
}

void GtkShell::click_tray(const TrayEvent& event) {
    if (!impl_->tray) return;
    const bool left_release =
        event.kind == TrayEvent::Kind::Click && event.button == MouseButton::Left && event.state == ButtonState::Up;
    // A released left click opens the menu when the spec asks for it; on_event still runs
    // afterwards for every click.
    if (left_release && impl_->tray->menu_on_left_click && impl_->tray_menu != nullptr) {
        gtk_menu_popup_at_pointer(GTK_MENU(impl_->tray_menu), nullptr);
    }
    if (impl_->tray->on_event) impl_->tray->on_event(event);
}

void GtkShell::choose_tray_item(const std::string& id) {
    if (impl_->tray && impl_->tray->on_menu) impl_->tray->on_menu(id);
}

void GtkShell::run_page_function(std::string_view label, std::string body,
                                 std::function<void(core::Result<std::string>)> done) {
    impl_->on_ui([this, label = std::string(label), body = std::move(body), done = std::move(done)]() mutable {
        auto* window = static_cast<GtkWindowHandle*>(this->window(label));
        // An unknown or destroyed window answers done at once with "Window {label} not found".
        if (window == nullptr) return done(core::fail(fmt::format("Window {} not found", label)));
        // The callback lives on the heap until the completion takes it back into a unique_ptr,
        // which frees it on both paths.
        auto* callback = new std::function<void(core::Result<std::string>)>(std::move(done));
        webkit_web_view_call_async_javascript_function(
            window->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::function<void(core::Result<std::string>)>> done(
                    static_cast<std::function<void(core::Result<std::string>)>*>(data));
                GError* error = nullptr;
                JSCValue* value =
                    webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                // A failed call reports GLib's message, or "evaluation failed" when no error was
                // set.
                if (value == nullptr) {
                    std::string message = error != nullptr ? error->message : "evaluation failed";
                    if (error != nullptr) g_error_free(error);
                    return (*done)(core::fail(std::move(message)));
                }
                gchar* json = jsc_value_to_json(value, 0);
                // The value comes back as JSON text; a value with no JSON form becomes "null".
                std::string text = json != nullptr ? json : "null";
                g_free(json);
                g_object_unref(value);
                (*done)(std::move(text));
            },
            callback);
    });
}

int GtkShell::run_loop() {
    impl_->loop = g_main_loop_new(nullptr, FALSE);
    // Like the tray's "Quit": the run-event handler sees an exit request with code 0.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        impl_->signal_sources.push_back(g_unix_signal_add(
            signal,
            [](gpointer data) -> gboolean {
                log()->info("Signal received, exiting");
                static_cast<GtkShell*>(data)->exit(0);
                // The source stays installed, so a repeated signal posts another exit request; the
                // destructor removes it.
                return G_SOURCE_CONTINUE;
            },
            this));
    }
    // A setup failure returns kFatalExitCode before any window is shown or the loop runs.
    if (!run_setup()) return kFatalExitCode;
    for (auto& window : impl_->windows) {
        // Windows whose visibility setup already decided, destroyed windows and windows configured
        // as hidden are skipped. The rest are shown, and focused when configured, with failures
        // ignored.
        if (window->widget == nullptr || window->visibility_decided() || !window->config().visible) continue;
        (void)window->show();
        if (window->config().focus) (void)window->set_focus();
    }
    g_main_loop_run(impl_->loop);
    // Once the loop stops, the bridge ends sign-in before the exit code is returned.
    impl_->bridge->end_sign_in();
    return impl_->exit_code;
}

GtkWindow* native_window(GtkShell& shell, std::string_view label) {
    // Gives nullptr for an unknown label or a destroyed window, and native_web_view below follows
    // the same rule.
    for (auto& window : shell.internals().windows) {
        if (window->label() == label && window->widget != nullptr) return GTK_WINDOW(window->widget);
    }
    return nullptr;
}

WebKitWebView* native_web_view(GtkShell& shell, std::string_view label) {
    for (auto& window : shell.internals().windows) {
        if (window->label() == label && window->widget != nullptr) return window->view;
    }
    return nullptr;
}

}  // namespace platform::shell
