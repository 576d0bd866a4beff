// The main screen in the real window on the real command registry, with no
// model configured and no database: the run history shows the store's error, a
// typed sentence ends in the native side's own text and the page stays usable.

#include "commands/command_dispatcher.hpp"
#include "configuration/state.hpp"
#include "core/runtime.hpp"
#include "window/window_fixture.hpp"

namespace window_test {
namespace {

using nlohmann::json;

// Types into the chat box as a user would: React sees the input and the Enter key.
constexpr const char* kTypeSentence = R"js(
const box = document.querySelector('textarea[aria-label="Message"]');
const setValue = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
setValue.call(box, 'Sort my downloads folder by type');
box.dispatchEvent(new Event('input', { bubbles: true }));
box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
return true;
)js";

using MainScreenTest = WindowTest;

TEST_F(MainScreenTest, ATypedSentenceEndsInTheNativeTextAndThePageStaysUsable) {
    core::Runtime runtime{1};
    configuration::state::AppState state;
    shell->on_page_command(commands::command_dispatcher(*shell->handle(), state, runtime));
    drive([&] {
        ASSERT_TRUE(eventually([&] { return front_end_ready(); }));
        EXPECT_TRUE(eventually([&] { return shows("Welcome to Vestrel"); })) << "a first start onboards";
        ASSERT_TRUE(through_onboarding());
        EXPECT_TRUE(eventually([&] { return shows("Database not initialized"); }));
        ASSERT_EQ(page(kTypeSentence), json(true));
        EXPECT_TRUE(eventually([&] { return shows("Claude API key is not configured"); }))
            << page("return document.body.innerText;")->dump();
        EXPECT_TRUE(shows("Sort my downloads folder by type"));
        EXPECT_EQ(page("return document.querySelector('textarea[aria-label=\"Message\"]').disabled;"), json(false));
    });
}

}  // namespace
}  // namespace window_test
