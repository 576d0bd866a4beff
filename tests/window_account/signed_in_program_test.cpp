// The built program against the account service's emulator and the stand-in
// for the maker's token exchange: a user signs up in the window, verifies
// through the mailed link and is still signed in after a restart.

#include <string>

#include "net/http_client.hpp"
#include "support/auth_emulator.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

constexpr const char* kEmail = "ada@example.com";

// Where the page stands: its gate ("signed-out", "verify-email", "onboarding"),
// "main" once the main screen shows, else "loading".
constexpr const char* kWhere = R"js(
const gate = document.querySelector('[data-gate]');
return gate ? gate.dataset.gate : document.querySelector('.main-screen') ? 'main' : 'loading';
)js";

// The verification link the emulator would have mailed to `email`; empty when none.
std::string verification_link(const test_support::AuthEmulator& emulator, const std::string& email) {
    for (const auto& mail : emulator.oob_codes()) {
        if (mail.value("email", "") == email && mail.value("requestType", "") == "VERIFY_EMAIL")
            return mail.value("oobLink", "");
    }
    return "";
}

using SignedInProgramTest = ProgramTest;

TEST_F(SignedInProgramTest, SignsUpInTheWindowAndIsStillSignedInAfterARestart) {
    test_support::AuthEmulator emulator;
    ASSERT_TRUE(emulator.ok()) << emulator.error();
    const auto at_gate = [&](const std::string& gate) {
        return eventually([&] { return page(kWhere) == json(gate); }, 20s);
    };

    start(emulator.environment());
    ASSERT_TRUE(at_gate("signed-out")) << page(kWhere)->dump();
    screenshot("signin-login");
    const std::string enter_email = "enter(input('Email'), " + json(kEmail).dump() +
                                    "); await pause(50); button(document, 'Continue').click(); return true;";
    ASSERT_EQ(page(enter_email), json(true));
    ASSERT_TRUE(eventually([&] { return shows("Create your account"); }));
    ASSERT_EQ(page("enter(input('Password (min 6 characters)'), 'secret12');"
                   " enter(input('Confirm password'), 'secret12');"
                   " await pause(50); button(document, 'Create Account').click(); return true;"),
              json(true));
    ASSERT_TRUE(at_gate("verify-email"))
        << page("return document.body.innerText;")->dump() << program->output();
    EXPECT_TRUE(shows(kEmail));
    screenshot("signin-verify-email");

    const auto link = verification_link(emulator, kEmail);
    ASSERT_FALSE(link.empty()) << emulator.oob_codes().dump();
    auto followed =
        net::http::send({.method = "GET", .url = link, .headers = {}, .body = {}, .timeout = 10s});
    ASSERT_TRUE(followed && followed->ok()) << (followed ? followed->body : followed.error());
    ASSERT_EQ(page("button(document, \"I've Verified My Email\").click(); return true;"), json(true));
    // Verified, the screen reloads the page, which then onboards the new user.
    ASSERT_TRUE(at_gate("onboarding")) << page("return document.body.innerText;")->dump();
    ASSERT_TRUE(through_onboarding());
    ASSERT_TRUE(at_gate("main"));

    auto user = invoke_tool(*program, "get_current_user");
    ASSERT_TRUE(user.has_value()) << user.error();
    EXPECT_EQ(user->value("email", ""), kEmail) << user->dump();
    stop();

    start(emulator.environment());
    EXPECT_TRUE(at_gate("main")) << "the session survives a restart: " << page(kWhere)->dump();
    screenshot("signed-in-after-restart");
    auto after_restart = invoke_tool(*program, "get_current_user");
    ASSERT_TRUE(after_restart.has_value()) << after_restart.error();
    EXPECT_EQ(after_restart->value("email", ""), kEmail) << after_restart->dump();
    stop();
}

}  // namespace
}  // namespace window_test
