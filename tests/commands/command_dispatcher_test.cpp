// Page calls travel from the shell to the registry and back.

#include "commands/command_dispatcher.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "core/runtime.hpp"
#include "platform/shell/fake/fake_shell.hpp"
#include "test_app.hpp"

namespace {

using nlohmann::json;

// Counts the replies and keeps the last one, so a test can check that a call was answered exactly
// once.
struct Reply {
    int calls = 0;
    core::Result<json> last = json();
};

// The callback captures into by reference, so the Reply must outlive every call that may still
// answer through it.
platform::shell::CommandReply recording(Reply& into) {
    return [&into](core::Result<json>&& answer) {
        ++into.calls;
        into.last = std::move(answer);
    };
}

class CommandDispatcherTest : public testing::Test {
protected:
    // Every page command the fake shell receives goes to the registry, which is built over the
    // test app's context and a one-thread runtime.
    void SetUp() override { shell.on_page_command(commands::command_dispatcher(registry)); }

    core::Runtime runtime{1};
    platform::shell::FakeShell shell;
    commands_test::TestApp app;
    // Declared after runtime and app, which it refers to, so they are built before it and
    // destroyed after it.
    commands::Registry registry{commands::command_table(), app.context, runtime};
};

// Name lookups are exact: other letter cases, other spellings and names not in the table are each
// answered once with not-found, quoting the name as called.
TEST_F(CommandDispatcherTest, UnknownNamesAreAnsweredNotFoundWithTheNameAsCalled) {
    for (const char* name : {"getLatestSettings", "Get_Latest_Settings", "get_settings", "set_settings"}) {
        Reply reply;
        shell.invoke(name, json::object(), recording(reply));
        ASSERT_EQ(reply.calls, 1) << name;
        EXPECT_EQ(reply.last, core::Result<json>(core::fail(std::string("Command ") + name + " not found")));
    }
}

// Argument errors are answered before invoke returns, naming the key and the command; a binary
// payload where keyed arguments are expected counts as invalid args.
TEST_F(CommandDispatcherTest, UiCallsAreAnsweredWithinTheShellsDelivery) {
    Reply missing_key, bytes;
    shell.invoke("play_automation", json::object(), recording(missing_key));
    shell.invoke("refresh_activity_log", json::binary({1, 2}), recording(bytes));
    ASSERT_EQ(missing_key.calls, 1);
    EXPECT_EQ(missing_key.last.error(),
              "invalid args `automationId` for command `play_automation`: command play_automation missing "
              "required key automationId");
    ASSERT_EQ(bytes.calls, 1);
    EXPECT_EQ(bytes.last.error(),
              "invalid args `action` for command `refresh_activity_log`: command refresh_activity_log "
              "expected a value for key action but the IPC call used a bytes payload");
}

// Built from the shell handle and app state, the dispatcher serves the full table: a load refresh
// answers an empty list while the state is unopened, and get_settings, absent from the table, is
// not found.
TEST(ApplicationCommandDispatcher, ServesTheCommandTableThroughTheShell) {
    core::Runtime runtime{1};
    configuration::state::AppState state;  // not opened yet: reads fail
    platform::shell::FakeShell shell;
    shell.on_page_command(commands::command_dispatcher(*shell.handle(), state, runtime));
    Reply listed, unknown;
    shell.invoke("refresh_activity_log", json{{"action", "load"}}, recording(listed));
    shell.invoke("get_settings", json::object(), recording(unknown));
    ASSERT_EQ(listed.calls, 1);
    EXPECT_EQ(listed.last, core::Result<json>(json::array()));
    EXPECT_EQ(unknown.last.error(), "Command get_settings not found");
}

}  // namespace
