// The deployment values as the page receives them.

#include <gtest/gtest.h>

#include "core/deployment.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// Checks the values get_deployment_values hands to the page as environment variables change
// between calls on one app. With every deployment variable unset it reports a local install: no
// account service, a null service URL and a non-empty local user. Setting the auth configuration
// turns the account service on, and the viewer URL variable becomes a list. A certificate URL
// never appears in the answer. A configuration that is not valid JSON reaches the page as null
// rather than failing the call.
TEST(DeploymentCommands, TheAnswerHoldsEveryPageValueInItsForm) {
    test_support::TempDir dir;
    commands_test::TestApp app{dir / "data"};
    // Every deployment variable unset, so the case's own values alone count.
    test_support::ScopedEnv env{{"VESTREL_AUTH_CONFIG", std::nullopt}};
    for (const auto& variable : core::deployment::variables()) env.set(std::string(variable.name), std::nullopt);

    const auto local = app.call("get_deployment_values");
    ASSERT_TRUE(local.ok) << local.text;
    const json empty = json::parse(local.text);
    EXPECT_EQ(empty["accountService"], false) << "a local install";
    EXPECT_EQ(empty["serviceUrl"], nullptr);
    EXPECT_FALSE(empty["localUser"].get<std::string>().empty());
    EXPECT_FALSE(empty.contains("authCertsUrl")) << "native-only values stay native";

    env.set("VESTREL_AUTH_CONFIG", R"({"apiKey": "k", "projectId": "p"})");
    // Two URLs separated by two spaces come back as a two-item list, so repeated whitespace yields
    // no empty entries.
    env.set("VESTREL_CLOUD_VIEWER_URL", "https://v1.example.com  https://v2.example.com");
    env.set("VESTREL_RELAY_URL", "https://relay.example.net");
    env.set("VESTREL_AUTH_CERTS_URL", "https://certs.example.com");
    const json values = json::parse(app.call("get_deployment_values").text);
    EXPECT_EQ(values["accountService"], true);
    EXPECT_EQ(values["authConfig"], json::parse(R"({"apiKey": "k", "projectId": "p"})"));
    EXPECT_EQ(values["viewerUrls"], json::parse(R"(["https://v1.example.com", "https://v2.example.com"])"));
    EXPECT_EQ(values["relayUrl"], "https://relay.example.net");
    EXPECT_FALSE(values.contains("authCertsUrl"));

    env.set("VESTREL_AUTH_CONFIG", "{not json");
    EXPECT_EQ(json::parse(app.call("get_deployment_values").text)["authConfig"], nullptr)
        << "a broken configuration reaches the page as none";
}

}  // namespace
