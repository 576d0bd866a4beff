#include "platform/desktop/desktop.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "core/log.hpp"
#include "platform/desktop/simulated/simulated_desktop.hpp"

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
    for (const auto& [attribute, value] : node.attributes) {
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

std::unique_ptr<Desktop> desktop_from_environment() {
    auto log = core::logger_for("Vestrel::platform::desktop");
    const char* fixture = std::getenv("VESTREL_SIM_DESKTOP");
    if (fixture && *fixture) {
        auto loaded = SimulatedDesktop::from_file(fixture);
        if (loaded) {
            log->info("Simulated desktop loaded from {}", fixture);
            return std::move(*loaded);
        }
        log->error("Cannot load the simulated desktop {}: {}; using an empty desktop", fixture, loaded.error());
    }
    return std::make_unique<SimulatedDesktop>();
}

namespace {

std::atomic<Desktop*> installed_desktop{nullptr};

}  // namespace

Desktop& current() {
    if (auto* desktop = installed_desktop.load()) return *desktop;
    static std::unique_ptr<Desktop> default_desktop = desktop_from_environment();
    return *default_desktop;
}

void set_current(Desktop* desktop) { installed_desktop.store(desktop); }

Desktop* installed() { return installed_desktop.load(); }

}  // namespace platform::desktop
