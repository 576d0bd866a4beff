#include "platform/shell/window_positioner.hpp"

namespace platform::shell {

core::Result<void> WindowPositioner::move_main_window(Shell& shell, WindowPosition position) const {
    Window* main = shell.window("main");
    if (main == nullptr) return core::fail("Window main not found");
    return main->move_to(position);
}

}  // namespace platform::shell
