// A backend that gives out the value of a password field anyway: nothing of it
// reaches the element records, the full text, the texts a wait judges, or the
// clipboard when text is typed into the field, even when typing it fails.
#include <gtest/gtest.h>

#include <memory>

#include "engine/wait/wait_for_conditions.hpp"
#include "installed_desktop.hpp"
#include "support/manual_clock.hpp"
#include "support/scoped.hpp"
#include "support/scoped_desktop.hpp"
#include "support/test_run.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/full_text.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/listing.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/typing.hpp"

namespace pd = platform::desktop;
namespace detector = window_details_collector::macos::macos_action_detector_engine;

namespace {

// The text this double gives out for secure fields; leaks() looks for its "hunter2" prefix.
constexpr const char* kLeaked = "hunter2-leaked";

// Forwards to a simulated desktop, but answers AXValue of every secure field,
// live and in snapshots, with kLeaked.
class LeakingSecureValues final : public pd::Desktop {
public:
    // Owns the simulated desktop. Every override except snapshot, post_key and the live reads
    // forwards to it unchanged.
    explicit LeakingSecureValues(std::unique_ptr<pd::SimulatedDesktop> inner) : inner_(std::move(inner)) {}

    pd::Element application(std::int32_t pid) override { return inner_->application(pid); }
    std::expected<pd::Element, pd::ErrorCode> snapshot(const pd::Element& root,
                                                       std::span<const std::string> attributes,
                                                       std::size_t max_depth) override {
        // A failed snapshot, or a result that holds no snapshot, is passed back as it is.
        auto batch = inner_->snapshot(root, attributes, max_depth);
        if (!batch || !batch->snapshot()) return batch;
        // Works on a copy, so the inner desktop's own snapshot is never altered.
        auto leaking = std::make_shared<pd::Snapshot>(*batch->snapshot());
        // Each node whose element has subrole AXSecureTextField gets a copy of its attributes with
        // an extra AXValue of kLeaked. Other nodes keep sharing their attributes.
        for (auto& node : leaking->nodes)
            if (secure(pd::Element(leaking->pid, node.id))) {
                auto attributes = std::make_shared<pd::Attributes>(*node.attributes);
                attributes->emplace_back("AXValue", kLeaked);
                node.attributes = std::move(attributes);
            }
        // The returned element points into the copied snapshot at the original's index.
        return pd::Element(batch->pid(), batch->id(), leaking, batch->index());
    }
    pd::Status perform_action(const pd::Element& e, std::string_view action) override {
        return inner_->perform_action(e, action);
    }
    pd::Status set_attribute(const pd::Element& e, std::string_view name, const pd::Value& value) override {
        return inner_->set_attribute(e, name, value);
    }
    pd::Status set_selected_range(const pd::Element& e, std::size_t location, std::size_t length) override {
        return inner_->set_selected_range(e, location, length);
    }
    std::expected<pd::ObserverId, pd::ErrorCode> add_observer(std::int32_t pid,
                                                              std::vector<std::string> names,
                                                              pd::NotificationHandler handler) override {
        return inner_->add_observer(pid, std::move(names), std::move(handler));
    }
    void remove_observer(pd::ObserverId id) override { inner_->remove_observer(id); }
    std::optional<pd::FrontApplication> front_application() override { return inner_->front_application(); }
    core::Result<pd::FrontWindow> front_window() override { return inner_->front_window(); }
    core::Result<std::vector<pd::InstalledApplication>> installed_applications() override {
        return inner_->installed_applications();
    }
    std::expected<void, pd::LaunchFailure> launch(std::string_view name) override {
        return inner_->launch(name);
    }
    std::optional<std::int32_t> pid_of_process(std::string_view name) override {
        return inner_->pid_of_process(name);
    }
    pd::Status activate(std::int32_t pid) override { return inner_->activate(pid); }
    core::Result<void> post_key(const pd::KeyEvent& event) override {
        // With keys_fail set, every key event fails; the failed-typing test depends on this.
        if (keys_fail) return core::fail("no keyboard events");
        return inner_->post_key(event);
    }
    core::Result<pd::KeyHookId> add_key_hook(pd::KeyHookHandler handler) override {
        return inner_->add_key_hook(std::move(handler));
    }
    void remove_key_hook(pd::KeyHookId id) override { inner_->remove_key_hook(id); }
    core::Result<std::optional<std::string>> clipboard_text() override { return inner_->clipboard_text(); }
    core::Result<void> set_clipboard_text(std::string_view text) override {
        return inner_->set_clipboard_text(text);
    }
    bool accessibility_trusted(bool prompt) override { return inner_->accessibility_trusted(prompt); }

    // Gives tests the simulated desktop for its log, its stored values and find().
    pd::SimulatedDesktop& inner() { return *inner_; }
    bool keys_fail = false;

protected:
    // Live attribute reads land here. AXValue of a secure field is answered with kLeaked;
    // everything else comes from the inner desktop.
    pd::Read read_live(const pd::Element& e, std::string_view name) override {
        if (name == "AXValue" && secure(e.live())) return std::string(kLeaked);
        return inner_->attribute(e.live(), name);
    }

private:
    // Decided from the inner desktop's AXSubrole, never from the double's own reads.
    bool secure(const pd::Element& live) {
        auto subrole = inner_->attribute(live, "AXSubrole");
        return pd::as_text(subrole) && *pd::as_text(subrole) == "AXSecureTextField";
    }

    std::unique_ptr<pd::SimulatedDesktop> inner_;
};

// Finds the prefix of kLeaked anywhere in the text.
bool leaks(const std::string& text) { return text.find("hunter2") != std::string::npos; }

// Checks every text field of a record, since the value could surface in any of them.
bool leaks(const detector::ActionableElement& r) {
    for (const std::string* field : {&r.role, &r.subrole, &r.title, &r.description, &r.identifier, &r.value,
                                     &r.help, &r.window_title, &r.path, &r.group_label, &r.context_text})
        if (leaks(*field)) return true;
    return false;
}

// Members initialise in declaration order: the desktop first, then its installation in the test
// slot for the test's lifetime, then the password element looked up in the document editor
// fixture.
class SecureField : public ::testing::Test {
protected:
    LeakingSecureValues desktop{desktop_test::fixture("document_editor.json")};
    test_support::Scoped<test_support::DesktopSlot> installed{&desktop};
    pd::Element password = desktop.inner().find("password").value();
};

// Confirms the double really leaks through both live and snapshot reads, so the other tests'
// passes mean something.
TEST_F(SecureField, TheDoubleGivesTheValueOut) {
    auto live = desktop.attribute(password, "AXValue");
    ASSERT_TRUE(pd::as_text(live));
    EXPECT_EQ(*pd::as_text(live), kLeaked);
    const std::vector<std::string> attributes{"AXRole", "AXValue"};
    // A depth-0 snapshot of the password field with two attributes; reading AXValue from it still
    // returns kLeaked.
    auto batched = desktop.attribute(desktop.snapshot(password, attributes, 0).value(), "AXValue");
    ASSERT_TRUE(pd::as_text(batched));
    EXPECT_EQ(*pd::as_text(batched), kLeaked);
}

TEST_F(SecureField, RecordsAndTheFullTextWithholdTheValue) {
    // Collection by pid 4201 goes through the installed double.
    auto collected = detector::get_actionable_elements_by_pid("4201");
    ASSERT_FALSE(collected.elements.empty());
    bool password_listed = false;
    for (const auto& record : collected.elements) {
        EXPECT_FALSE(leaks(record)) << record.path;
        // The password field must still be listed, only without its value.
        password_listed |= record.path == "AXTextField:Password";
    }
    EXPECT_TRUE(password_listed);
    EXPECT_FALSE(leaks(collected.screen_text));
    EXPECT_FALSE(leaks(detector::format_actionable_elements(collected.elements)));
    std::string full_text = detector::get_full_text_content_by_pid("4201");
    // Ordinary field values do reach the full text, so the missing leak is not just an empty text.
    EXPECT_NE(full_text.find("ann@example.test"), std::string::npos) << full_text;
    EXPECT_FALSE(leaks(full_text)) << full_text;
}

TEST_F(SecureField, AWaitNeverSeesTheValue) {
    test_support::TestRun run{{.auto_advance = true}};
    // Builds each observed state from the path, value and context text of every collected record.
    engine::wait::StateProvider observe = [] {
        engine::types::AppState state;
        for (const auto& record : detector::get_actionable_elements_by_pid("4201").elements)
            state.elements.push_back(record.path + " " + record.value + " " + record.context_text);
        return core::Result<engine::types::AppState>(state);
    };
    const std::vector<engine::wait::WaitCondition> conditions{engine::wait::ElementPresent{"hunter2"}};
    // Timeout of 1000 ms, polled every 100 ms; the auto-advancing clock makes this take no real
    // time.
    auto seen = engine::wait::wait_for_conditions(run.context, conditions, std::chrono::milliseconds(1000),
                                                  std::chrono::milliseconds(100), observe);
    ASSERT_TRUE(seen);
    // The wait ran its full timeout, so the condition never held, and it still returned the last
    // observed state.
    EXPECT_EQ(run.clock.elapsed(), std::chrono::milliseconds(1000)) << "the condition never held";
    for (const auto& text : seen->elements) EXPECT_FALSE(leaks(text)) << text;
}

// Typed text cannot be read back from a secure field, so it is not checked
// there, and never pasted a second time through the clipboard. The outcome
// says the field typed into was a secure one, succeeded or not.
TEST_F(SecureField, TypingIsNotVerifiedByReadingTheField) {
    test_support::ScopedManualClock clock({.auto_advance = true});
    // Secrecy::secret marks the text as one that must not go through the clipboard.
    auto typed = detector::type_text_in_element_by_id("4201", "AXTextField:Password", "pw", detector::Secrecy::secret);
    // The third field, true, reports that the target was a secure field.
    EXPECT_EQ(typed, (detector::ActionOutcome{"Successfully typed 'pw' using keyboard events", true, true}));
    // Read from the inner desktop: the keys reached the field's stored value, bypassing the
    // double's leaking AXValue.
    EXPECT_EQ(std::get<std::string>(desktop.inner().stored("password", "AXValue").value()), "pw");
    // "earlier clipboard text" is the fixture's clipboard content, left untouched.
    EXPECT_EQ(desktop.clipboard_text().value(), "earlier clipboard text");
}

// Whether a typing target is secure is told by the lookup typing uses, in
// every form it accepts: the path, the field's label, a loose path; and by the
// focus, where keys land when the aimed element cannot take it.
TEST_F(SecureField, TheTypingLookupTellsASecureTarget) {
    // Covers the full path, the label alone, a path with an extra part, and no path, which means
    // the focused element. While focus is elsewhere, only the ones naming the password field count
    // as secure.
    const struct {
        std::optional<std::string> path;
        bool secure;
    } cases[] = {
        {"AXTextField:Password", true}, {"Password", true}, {"AXTextField:Password:x", true},
        {"AXTextField:Email", false},   {"Email", false},   {"No such field", false},
        {std::nullopt, false},
    };
    for (const auto& [path, secure] : cases)
        EXPECT_EQ(detector::may_reach_secure_field("4201", path), secure) << path.value_or("(focused)");
    // Once the password field has focus, every case, even Email and no path, may end up typing
    // into it.
    ASSERT_TRUE(desktop.set_attribute(password, "AXFocused", true));
    for (const auto& [path, secure] : cases)
        EXPECT_TRUE(detector::may_reach_secure_field("4201", path)) << path.value_or("(focused)");
}

// Secure text never goes onto the clipboard, where any application could read
// it: when its keys fail, the typing fails instead of pasting.
TEST_F(SecureField, FailedTypingIsNeverPastedThroughTheClipboard) {
    test_support::ScopedManualClock clock({.auto_advance = true});
    // From here on every key event fails.
    desktop.keys_fail = true;
    auto typed = detector::type_text_in_element_by_id("4201", "AXTextField:Password", "pw-on-no-clipboard", detector::Secrecy::secret);
    EXPECT_EQ(typed,
              (detector::ActionOutcome{"Failed to type text into a secure field: Failed to create key down "
                                       "event: () (the clipboard is not used for secure text)",
                                       false, true}));
    // No clipboard line at all in the inner log: the clipboard was neither read nor written.
    for (const auto& line : desktop.inner().log()) EXPECT_FALSE(line.starts_with("clipboard")) << line;
    EXPECT_EQ(desktop.clipboard_text().value(), "earlier clipboard text");
    const auto field = desktop.inner().stored("password", "AXValue");
    ASSERT_TRUE(field.has_value());
    // The field was emptied before typing and stayed empty because no key got through.
    EXPECT_EQ(std::get<std::string>(*field), "") << "cleared before typing, and nothing got in";
}

}  // namespace
