#pragma once
// What the window tests ask of a page, whichever way its script reaches it (the
// shell of the test's own process, or the remote debugging server of a started program).

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/result.hpp"

namespace window_test {

using namespace std::chrono_literals;

class PageDriver {
public:
    virtual ~PageDriver() = default;

    // Runs `body` as an async function in the page; its value as JSON.
    virtual core::Result<nlohmann::json> page(std::string body) = 0;

    // Polls `condition` (on the test's thread) until it holds or `limit` passes:
    // a limit that only ends a wait that would hang, so one long enough for a
    // web view that starts on a busy machine.
    static bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return condition();
    }

    // The front end has started: the loading page's script ran, the bundle mounted
    // the root and the loading overlay is gone.
    bool front_end_ready() {
        auto ready = page(
            "return document.readyState === 'complete' && document.getElementById('loading') === null &&"
            " document.getElementById('root').childElementCount > 0;");
        return ready && *ready == true;
    }

    // The page's visible text contains `text`.
    bool shows(const std::string& text) {
        auto shown = page("return document.body.innerText.includes(" + nlohmann::json(text).dump() + ");");
        return shown && *shown == true;
    }

    // A fresh data folder is a first start: the onboarding screens come first.
    // Clicks through them; true once they are gone. While the gate is still
    // loading, no onboarding shows yet, so that does not count as through.
    bool through_onboarding() {
        auto done = page(
            "for (let i = 0; i < 10 && document.querySelector('.onboarding__next'); i++) {"
            "  document.querySelector('.onboarding__next').click(); await new Promise(r => setTimeout(r, "
            "50)); }"
            " return document.querySelector('.onboarding') === null &&"
            " document.querySelector('.gate--loading') === null;");
        return done && *done == true;
    }
};

}  // namespace window_test
