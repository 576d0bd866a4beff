#pragma once
// The model of a run on the simulated browser's sign-up form, on loopback in the
// Claude messages format: it clicks Submit (reading the button's number from the
// prompt it receives), then completes, then writes the closing message. It can
// hold its answers back, so a test finds the run in progress, or fail every call.
//
//   test_support::SignUpModel model;   // VESTREL_ANTHROPIC_URL points at it
//   model.hold();
//   ... start the run; it waits in its first model call ...
//   model.release();

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/mock_http_server.hpp"
#include "support/scoped_desktop.hpp"
#include "support/scoped_env.hpp"

namespace test_support {

inline constexpr std::string_view kSignUpClosingMessage = "You are signed up.";

// For a fresh run: the run and recorder state reset, no run of earlier tests
// live, and the simulated browser of `fixture` installed in `desktop`.
void prepare_sign_up_run(std::optional<ScopedDesktop>& desktop, const std::string& fixture);

// The display number of the form's Submit button in an observation of the
// screen made now; 0 (and a test failure) when there is none.
std::size_t submit_button_number();

class SignUpModel {
public:
    SignUpModel();
    ~SignUpModel();

    // Every later answer waits for release() (at most 10 s of real time).
    void hold();
    void release();
    // Waits until `count` calls have arrived.
    bool wait_for_calls(std::size_t count) const;
    // Every call fails with this HTTP status and body.
    void fail(int status, std::string body = R"({"error":{"message":"the model is overloaded"}})");

    std::string base_url() const { return server_.base_url(); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    MockResponse answer(const RecordedRequest& request);

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int failing_status_ = 0;
    std::string failing_body_;
    std::size_t answered_ = 0;
    MockHttpServer server_;
    ScopedEnv url_;
};

}  // namespace test_support
