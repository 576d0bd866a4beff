#pragma once
// The simulated desktop: applications, windows and element trees loaded from a
// JSON fixture, acting on them as the fixture scripts say, and keeping a log of
// every action, key and clipboard use. It is the desktop on Linux until a native
// backend lands, and the desktop of the tests.
//
// Fixture format (every key optional unless said):
//   {
//     "front": "Browser",                  // name of the application in front
//     "clipboard": "text",                 // clipboard text (null: no text)
//     "trusted": false,                    // accessibility trust (default true)
//     "applications": [{
//        "name": "Browser",                // required
//        "pid": 4101, "process": "browser",// process name, default the name
//        "running": true,                  // false: starts on launch
//        "activates": true,                // false: stays behind when activated
//        "bundle_path": "...", "executable": "...", "icon": "...",
//        "focused": "address",             // id of the focused element
//        "windows": [ element, ... ]
//     }],
//     "installed": [{"name", "bundle_path", "executable", "icon"}]
//   }
// An element: "role", "subrole", "title", "description", "value" (text, number
// or flag), "identifier", "help", "enabled", "placeholder", "min", "max",
// "value_description", "attributes" (any other attribute by its AX name),
// "children", and for scripting: "id" (a name tests and scripts refer to),
// "actions" (accepted action names; buttons, links, check boxes and menu items
// accept AXPress, text fields AXFocus, by default), "value_settable" (text
// fields: true), "accepts_typing" (text fields: true; false makes the field
// ignore typed characters but take a paste), and "on": {action name: [effect]}
// with the effects {"set": {"target", "attribute", "value"}}, {"focus": id},
// {"open_window": element}, {"close_window": true}, {"activate": app name}.
// An attribute left out is unreadable. A field whose role or subrole is
// AXSecureTextField never gives its value out.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop.hpp"

namespace platform::desktop {

class SimulatedDesktop final : public Desktop {
public:
    // An empty desktop: no applications, nothing in front.
    SimulatedDesktop();
    ~SimulatedDesktop() override;

    static core::Result<std::unique_ptr<SimulatedDesktop>> from_file(const std::filesystem::path& path);
    static core::Result<std::unique_ptr<SimulatedDesktop>> from_json_text(std::string_view text);

    Element application(std::int32_t pid) override;
    std::expected<Element, ErrorCode> snapshot(const Element& root, std::span<const std::string> attributes,
                                               std::size_t max_depth) override;
    Status perform_action(const Element& element, std::string_view action) override;
    Status set_attribute(const Element& element, std::string_view name, const Value& value) override;
    Status set_selected_range(const Element& element, std::size_t location, std::size_t length) override;
    std::expected<ObserverId, ErrorCode> add_observer(std::int32_t pid, std::vector<std::string> notifications,
                                                      NotificationHandler handler) override;
    void remove_observer(ObserverId id) override;
    std::optional<FrontApplication> front_application() override;
    core::Result<FrontWindow> front_window() override;
    core::Result<std::vector<InstalledApplication>> installed_applications() override;
    std::expected<void, LaunchFailure> launch(std::string_view name) override;
    std::optional<std::int32_t> pid_of_process(std::string_view process_name) override;
    // An application with "activates": false stays behind (logged as refused).
    Status activate(std::int32_t pid) override;
    core::Result<void> post_key(const KeyEvent& event) override;
    core::Result<KeyHookId> add_key_hook(KeyHookHandler handler) override;
    void remove_key_hook(KeyHookId id) override;
    core::Result<std::optional<std::string>> clipboard_text() override;
    core::Result<void> set_clipboard_text(std::string_view text) override;
    // The fixture's answer; a prompt is logged as "trust prompt".
    bool accessibility_trusted(bool prompt) override;

    // --- for tests and demonstrations ----------------------------------------
    // One line per action, key and clipboard use, oldest first, for example
    // "action AXPress back ok", "key down 9 control", "clipboard write".
    std::vector<std::string> log() const;
    void clear_log();
    // The live handle of the element with this fixture id.
    std::optional<Element> find(std::string_view id) const;
    // The stored value of an attribute, secure fields included (test access).
    std::optional<Value> stored(std::string_view id, std::string_view attribute) const;
    // Puts a (running) application in front.
    void bring_to_front(std::string_view app_name);
    // Empties the clipboard (no text on it).
    void clear_clipboard();
    // Installs an application in the list the installed-application lister gives.
    void add_installed(InstalledApplication app);

    // --- the user, as tests and demonstrations script them ---------------------
    // Observers and the key hook get these as they would get a real user's work.
    // Moves the keyboard focus to the element with this fixture id.
    Status user_focus(std::string_view id);
    // Focuses the element, then presses it.
    Status user_click(std::string_view id);
    // A key going down or up. The focused field reacts to it with the modifier
    // keys the user holds at the time; modifier keys are keys of their own.
    void user_key(std::uint16_t key_code, bool down);
    // Types into the focused field one character at a time (one value change
    // each); a capital letter goes with the left Shift key.
    void user_type(std::string_view text);
    // Brings an application to the front.
    void user_switch_to(std::string_view app_name);

protected:
    Read read_live(const Element& element, std::string_view name) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::desktop
