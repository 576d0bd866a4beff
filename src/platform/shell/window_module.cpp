#include "platform/shell/window_module.hpp"

#include <dlfcn.h>

#include <cstdlib>

#include "core/log.hpp"
#include "core/memory_module.hpp"

namespace platform::shell {

namespace {

bool set_and_not_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool display_named() { return set_and_not_empty("DISPLAY") || set_and_not_empty("WAYLAND_DISPLAY"); }

std::unique_ptr<Shell> open_window_shell(std::span<const std::byte> image, const AppFolders& folders,
                                         const AppDescription& app, const AssetTable& pages) {
    static auto log = core::logger_for("Vestrel::platform::shell");
    auto module = core::load_module_from_memory(image, "vestrel-window");
    if (!module) {
        log->error("The window module cannot be loaded, running without a window: {}", module.error());
        return nullptr;
    }
    auto* create = reinterpret_cast<decltype(&vestrel_create_window_shell)>(
        ::dlsym(*module, "vestrel_create_window_shell"));
    if (create == nullptr) {
        const char* error = ::dlerror();
        log->error("The window module has no entry, running without a window: {}",
                   error != nullptr ? error : "vestrel_create_window_shell is null");
        return nullptr;
    }
    AppFolders own = folders;
    return std::unique_ptr<Shell>(create(&own, &app, &pages));
}

}  // namespace platform::shell
