// The built program with an update server on loopback: its start-up check
// finds the newer version while the page is still starting (and onboarding), and
// the notice is there once the user is inside.

#include "support/mock_http_server.hpp"
#include "window/program_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

using UpdateNoticeProgramTest = ProgramTest;

TEST_F(UpdateNoticeProgramTest, TheUpdateFoundAtStartIsOfferedOnceTheUserIsInside) {
    test_support::MockHttpServer updates;
    updates.on("GET", "/latest_app/latest.json",
               test_support::MockResponse::json(200, R"({"version":"9.9.9","notes":"Faster runs"})"));
    start({{"VESTREL_UPDATE_URL", updates.base_url() + "/"}});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(eventually([&] { return through_onboarding(); }, 30s));
    ASSERT_TRUE(eventually([&] { return shows("Update Available"); }, 30s))
        << page("return document.body.innerText;").value_or(json()).dump() << program->output();
    EXPECT_TRUE(shows("Version 9.9.9"));
    EXPECT_TRUE(shows("Faster runs"));
    EXPECT_GE(updates.request_count(), 2u) << "the start-up check, then the page's own question";
    screenshot("update-notice");
    stop();
}

}  // namespace
}  // namespace window_test
