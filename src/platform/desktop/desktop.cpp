#include "platform/desktop/desktop.hpp"

#include <algorithm>
#include <atomic>

namespace platform::desktop {

Read Desktop::attribute(const Element& element, std::string_view name) {
    const Snapshot* snapshot = element.snapshot();
    if (!snapshot) return read_live(element, name);
    const auto& node = snapshot->nodes[element.index()];
    auto handle = [&](std::uint32_t index) {
        return Element(snapshot->pid, snapshot->nodes[index].id, element.shared_snapshot(), index);
    };
    if (name == "AXChildren" && node.children_fetched) {
        std::vector<Element> children;
        children.reserve(node.children.size());
        for (auto index : node.children) children.push_back(handle(index));
        return children;
    }
    if (name == "AXParent" && node.parent != Snapshot::no_parent) return handle(node.parent);
    if (std::find(snapshot->fetched.begin(), snapshot->fetched.end(), name) == snapshot->fetched.end()) {
        return read_live(element, name);
    }
    if (node.attributes) {
        for (const auto& [attribute, value] : *node.attributes)
            if (attribute == name) return value;
    }
    return std::unexpected(ErrorCode::no_value);
}

core::Result<void> press_key(Desktop& desktop, std::uint16_t key_code, Modifiers modifiers) {
    KeyEvent event{.down = true, .key_code = key_code, .text = {}, .modifiers = modifiers};
    TRY_VOID(desktop.post_key(event));
    event.down = false;
    return desktop.post_key(event);
}

namespace {

// Answers every call with a failure: what the layer gives before start-up (or a
// tool, or a test) installs a desktop.
class NoDesktop final : public Desktop {
public:
    Element application(std::int32_t pid) override { return Element(pid, 0); }
    std::expected<Element, ErrorCode> snapshot(const Element&, std::span<const std::string>, std::size_t) override {
        return std::unexpected(ErrorCode::cannot_complete);
    }
    Status perform_action(const Element&, std::string_view) override { return std::unexpected(ErrorCode::cannot_complete); }
    Status set_attribute(const Element&, std::string_view, const Value&) override {
        return std::unexpected(ErrorCode::cannot_complete);
    }
    Status set_selected_range(const Element&, std::size_t, std::size_t) override {
        return std::unexpected(ErrorCode::cannot_complete);
    }
    std::expected<ObserverId, ErrorCode> add_observer(std::int32_t, std::vector<std::string>,
                                                      NotificationHandler) override {
        return std::unexpected(ErrorCode::cannot_complete);
    }
    void remove_observer(ObserverId) override {}
    std::optional<FrontApplication> front_application() override { return std::nullopt; }
    core::Result<FrontWindow> front_window() override { return core::fail(kNoDesktop); }
    core::Result<std::vector<InstalledApplication>> installed_applications() override { return core::fail(kNoDesktop); }
    std::expected<void, LaunchFailure> launch(std::string_view) override {
        return std::unexpected(LaunchFailure{.launcher_unavailable = true, .text = kNoDesktop});
    }
    std::optional<std::int32_t> pid_of_process(std::string_view) override { return std::nullopt; }
    Status activate(std::int32_t) override { return std::unexpected(ErrorCode::cannot_complete); }
    core::Result<void> post_key(const KeyEvent&) override { return core::fail(kNoDesktop); }
    core::Result<KeyHookId> add_key_hook(KeyHookHandler) override { return core::fail(kNoDesktop); }
    void remove_key_hook(KeyHookId) override {}
    core::Result<std::optional<std::string>> clipboard_text() override { return core::fail(kNoDesktop); }
    core::Result<void> set_clipboard_text(std::string_view) override { return core::fail(kNoDesktop); }
    bool accessibility_trusted(bool) override { return false; }

protected:
    Read read_live(const Element&, std::string_view) override { return std::unexpected(ErrorCode::cannot_complete); }
};

NoDesktop no_desktop;
std::atomic<Desktop*> installed_desktop{nullptr};

}  // namespace

Desktop& current() {
    if (auto* desktop = installed_desktop.load()) return *desktop;
    return no_desktop;
}

void set_current(Desktop* desktop) { installed_desktop.store(desktop); }

Desktop* installed() { return installed_desktop.load(); }

}  // namespace platform::desktop
