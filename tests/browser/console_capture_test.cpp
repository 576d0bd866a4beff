// Console capture against Debian's headless browser: a fixture page raises its
// errors when the test asks over the debugging protocol.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/child_process.hpp"
#include "engine/browser_console/browser_console.hpp"
#include "support/mock_websocket.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

using namespace std::chrono_literals;
namespace console = engine::browser_console;

// A headless browser with a fresh profile and a debugging port of its choosing.
class HeadlessBrowser {
public:
    HeadlessBrowser() {
        const auto page = test_support::suite_dir("browser") / "fixtures" / "console_errors.html";
        auto child = core::process::Child::spawn(
            {"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run",
             "--user-data-dir=" + (profile_ / "profile").string(), "--remote-debugging-port=0",
             "file://" + page.string()},
            {});
        if (!child) {
            error_ = child.error();
            return;
        }
        child_ = *child;
        // The browser writes its port into the profile once it listens.
        for (int tries = 0; tries < 300 && port_.empty(); ++tries) {
            std::ifstream active(profile_ / "profile" / "DevToolsActivePort");
            std::getline(active, port_);
            if (port_.empty()) std::this_thread::sleep_for(50ms);
        }
        if (port_.empty()) error_ = "the browser wrote no DevToolsActivePort";
    }
    ~HeadlessBrowser() {
        if (!child_) return;
        (void)child_->signal_group(SIGTERM);
        if (!child_->wait(5s)) {
            (void)child_->signal_group(SIGKILL);
            (void)child_->wait(5s);
        }
    }

    const std::string& error() const { return error_; }
    std::string endpoint() const { return "http://127.0.0.1:" + port_; }

private:
    test_support::TempDir profile_;
    std::shared_ptr<core::process::Child> child_;
    std::string port_;
    std::string error_;
};

// Runs `expression` in the page through a connection of the test's own; the
// value when it is a text.
std::string evaluate(const std::string& ws_url, const std::string& expression) {
    test_support::WebSocketTestClient client;
    if (!client.connect(ws_url)) return {};
    client.send(nlohmann::json{{"id", 100},
                               {"method", "Runtime.evaluate"},
                               {"params", {{"expression", expression}, {"returnByValue", true}}}}
                    .dump());
    std::string value;
    for (auto reply = client.receive(); reply; reply = client.receive()) {
        const auto message = nlohmann::json::parse(*reply);
        if (message.value("id", 0) != 100) continue;
        const auto result = message.value("/result/result/value"_json_pointer, nlohmann::json());
        if (result.is_string()) value = result.get<std::string>();
        break;
    }
    client.close();
    return value;
}

// The fixture's scripts are there once the browser has left its first blank page.
bool fixture_loaded(const std::string& ws_url) {
    for (int tries = 0; tries < 50; ++tries) {
        if (evaluate(ws_url, "typeof raiseErrors") == "function") return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// The capture once it lists `count` errors, within a few seconds.
std::optional<std::string> capture_of(std::size_t count) {
    const std::string heading = "Browser console errors (" + std::to_string(count) + "):\n";
    std::optional<std::string> errors;
    for (int tries = 0; tries < 50; ++tries) {
        errors = console::get_console_errors();
        if (errors && errors->starts_with(heading)) break;
        std::this_thread::sleep_for(100ms);
    }
    return errors;
}

TEST(HeadlessConsoleCapture, RecordsErrorsFromTheFirstCaptureOn) {
    HeadlessBrowser browser;
    ASSERT_TRUE(browser.error().empty()) << browser.error();
    test_support::ScopedEnv env{{"VESTREL_DEVTOOLS_URL", browser.endpoint()}};
    std::optional<std::string> ws_url;
    for (int tries = 0; tries < 50 && !ws_url; ++tries) {
        ws_url = console::discover_debug_ws_url();
        if (!ws_url) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(ws_url.has_value());
    ASSERT_TRUE(fixture_loaded(*ws_url));

    EXPECT_EQ(console::get_console_errors(), std::nullopt) << "the first capture installs the hooks";
    evaluate(*ws_url, "raiseErrors()");
    const auto three = capture_of(3);
    ASSERT_TRUE(three.has_value());
    EXPECT_TRUE(three->starts_with("Browser console errors (3):\n1. console says no\n2. ")) << *three;
    EXPECT_NE(three->find("Uncaught Error: thrown later"), std::string::npos) << *three;
    EXPECT_NE(three->find("Unhandled Promise rejection: Error: promise refused"), std::string::npos) << *three;

    ASSERT_TRUE(console::clear_console_errors());
    evaluate(*ws_url, "raiseMany(51)");
    const auto fifty = capture_of(50);
    ASSERT_TRUE(fifty.has_value());
    EXPECT_TRUE(fifty->starts_with("Browser console errors (50):\n1. error 1\n")) << fifty->substr(0, 80);

    ASSERT_TRUE(console::clear_console_errors());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(console::get_console_errors(), std::nullopt);
}

}  // namespace
