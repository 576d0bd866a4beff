#pragma once
// Runs a GtkShell on a private Xvfb display: the shell's loop runs on the test
// thread while the test's body runs on a second thread and reaches the UI
// thread through `on_ui` and `page`.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "context/built_in_context.hpp"
#include "context/embedded_assets.hpp"
#include "platform/shell/gtk/gtk_shell.hpp"
#include "platform/shell/gtk/native_access.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"
#include "window/page_driver.hpp"

namespace window_test {

using namespace std::chrono_literals;

// One display for the whole test program: GTK opens its display only once.
inline test_support::XvfbDisplay& display() {
    static test_support::XvfbDisplay instance;
    return instance;
}

// Starts the display before the first test, so that its environment belongs to
// the program rather than to whichever test ran first.
class DisplayEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { display(); }
};
inline ::testing::Environment* const kDisplayEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

class WindowTest : public ::testing::Test, public PageDriver {
protected:
    void SetUp() override {
        ASSERT_TRUE(display().ok()) << display().error();
        shell = platform::shell::GtkShell::create({temp.path(), temp.path() / "logs"}, context::built_in_context().app,
                                                  context::embedded_assets());
        ASSERT_NE(shell, nullptr) << "no display for GTK";
    }

    // Runs the loop until an exit proceeds; `body` runs meanwhile on its own
    // thread, and the loop is asked to exit with 0 after it (if still running).
    int drive(std::function<void()> body, platform::shell::SetupFunction setup = {},
              platform::shell::RunEventHandler on_run_event = {}) {
        if (!setup) setup = [] { return core::Result<void>(); };
        std::thread worker;
        const int code = shell->run(
            [&]() -> core::Result<void> {
                TRY_VOID(setup());
                worker = std::thread([this, body] {
                    body();
                    shell->exit(0);
                });
                return {};
            },
            [&](platform::shell::RunEvent& event) {
                if (on_run_event) on_run_event(event);
            });
        if (worker.joinable()) worker.join();
        return code;
    }

    // Runs `f` on the UI thread and waits for its value.
    template <class F>
    auto on_ui(F f) -> decltype(f()) {
        using R = decltype(f());
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        shell->post([promise, f = std::move(f)]() mutable {
            if constexpr (std::is_void_v<R>) {
                f();
                promise->set_value();
            } else {
                promise->set_value(f());
            }
        });
        if (future.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "the UI thread did not answer within 10 s";
            std::abort();
        }
        return future.get();
    }

    // Runs `body` as an async function in the page of `main`; its value as JSON.
    core::Result<nlohmann::json> page(std::string body) override {
        auto promise = std::make_shared<std::promise<core::Result<std::string>>>();
        auto future = promise->get_future();
        shell->run_page_function("main", std::move(body),
                                 [promise](core::Result<std::string> value) { promise->set_value(std::move(value)); });
        if (future.wait_for(15s) != std::future_status::ready) return core::fail("page did not answer within 15 s");
        auto value = future.get();
        if (!value) return core::fail(value.error());
        return nlohmann::json::parse(*value);
    }

    GtkWindow* native() { return platform::shell::native_window(*shell, "main"); }

    test_support::TempDir temp;
    std::unique_ptr<platform::shell::GtkShell> shell;
};

}  // namespace window_test
