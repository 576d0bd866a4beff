#include "startup/entry.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "core/runtime.hpp"
#include "startup/single_instance.hpp"

namespace startup {

int start(int argc, char** argv, const platform::shell::AssetTable& pages, ShellFactory make_shell) {
    auto folder = lock_folder();
    auto lock = folder ? check_single_instance(*folder) : core::Result<HeldLock>(core::fail(folder.error()));
    if (!lock) {
        std::fputs(fmt::format("Error: {}\n", lock.error()).c_str(), stderr);
        return 1;
    }
    hold_lock_file(std::move(*lock));

    BuilderContext builder{.args = std::vector<std::string>(argv, argv + argc),
                           .make_shell = std::move(make_shell),
                           .pages = &pages};
    auto built = run_steps(builder_steps(), builder, "Builder");
    if (!built) {
        std::fputs(fmt::format("{}\n", built.error()).c_str(), stderr);
        return platform::shell::kFatalExitCode;
    }
    core::runtime().shutdown();
    return builder.exit_code;
}

}  // namespace startup
