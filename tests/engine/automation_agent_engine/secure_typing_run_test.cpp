// A run that types into a password field: the text reaches the field and no
// log line of any logger, no run log file, step row, event or later request.
// Other typed text and cell data reach the log lines only as their lengths.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/text_cut.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "engine/automation_log/automation_log.hpp"
#include "step_loop_fixture.hpp"
#include "support/whole_log.hpp"

namespace {

using namespace engine::automation_agent_engine;
using step_loop_test::StepLoop;
using test_support::RecordedRequest;

const char* const kSignInPage = R"({"front": "Browser", "applications": [
  {"name": "Browser", "pid": 4101, "focused": "user", "windows": [{"role": "AXWindow", "title": "Sign in",
   "children": [
     {"role": "AXStaticText", "value": "User name"},
     {"id": "user", "role": "AXTextField", "description": "User name"},
     {"role": "AXStaticText", "value": "Password"},
     {"id": "password", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "Password"},
     {"id": "sign-in", "role": "AXButton", "title": "Sign in"}]}]}]})";

class SecureTypingRun : public StepLoop {
protected:
    void SetUp() override {
        StepLoop::SetUp();
        auto page = platform::desktop::SimulatedDesktop::from_json_text(kSignInPage);
        ASSERT_TRUE(page) << page.error();
        desktop.reset();
        desktop.emplace(std::move(*page));
    }

    // The display number of the first element whose cached record satisfies `wanted`.
    template <class Wanted>
    std::size_t number_of(Wanted wanted) {
        update_app_state(run.context);
        std::lock_guard map_lock(DISPLAY_TO_CACHE_MAP().mutex);
        std::lock_guard cache_lock(ELEMENT_CACHE().mutex);
        const auto& map = DISPLAY_TO_CACHE_MAP().value;
        for (std::size_t n = 0; n < map.size(); ++n)
            if (wanted(ELEMENT_CACHE().value[map[n]])) return n + 1;
        ADD_FAILURE() << "no such element";
        return 0;
    }
};

TEST_F(SecureTypingRun, TheSecretReachesTheFieldAndNothingElse) {
    const std::string secrets[] = {"Pw-with-reason-7431", "Pw-bare-9025", "Pw-unparsed-3318"};
    const std::string user_name = "Typed-name-5560", cell = "Cell-data-2207";
    using engine::action_parsing::is_secure_field;
    const auto password = std::to_string(number_of([](const auto& e) { return is_secure_field(e); }));
    const auto user = std::to_string(number_of([](const auto& e) {
        return !is_secure_field(e) && e.role.find("TextField") != std::string::npos;
    }));
    install_run();
    replies = {"TYPE:" + password + ":" + secrets[0] + " || enter the password",
               "TYPE:" + password + ":" + secrets[1],
               "I will now type TYPE:" + password + ":" + secrets[2] + " into the form",
               "TYPE:" + user + ":" + user_name + " || enter the user name",
               "EXCEL_TYPE:A1:" + cell + " || fill the sheet",
               "COMPLETE || done",
               "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };
    test_support::TempDir home;
    test_support::ScopedEnv env{{"HOME", home.path().string()}};
    ASSERT_TRUE(engine::automation_log::init_automation_log_file(7, "Sign in"));
    std::filesystem::path run_log;
    {
        std::lock_guard lock(engine::automation_log::AUTOMATION_LOG_FILE().mutex);
        run_log = engine::automation_log::AUTOMATION_LOG_FILE().value->path();
    }
    test_support::WholeLog log;

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    engine::automation_log::close_automation_log_file();

    ASSERT_GE(bodies.size(), 5u);
    const auto field = (*desktop)->stored("password", "AXValue");
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(std::get<std::string>(*field).ends_with(secrets[1])) << "the field got what was typed";

    const std::string log_text = log.text(), file = test_support::read_file(run_log);
    std::string rows, payloads;
    for (const auto& row : steps()) rows += row.explanation.value_or("") + "\n" + row.next_step.value_or("") + "\n";
    {
        std::lock_guard lock(mutex);
        for (const auto& event : events) payloads += event.payload.dump() + "\n";
    }
    for (const auto& secret : secrets) {
        EXPECT_EQ(log_text.find(secret), std::string::npos) << secret << " logged:\n" << log_text;
        EXPECT_EQ(file.find(secret), std::string::npos) << secret << " in the run log:\n" << file;
        EXPECT_EQ(rows.find(secret), std::string::npos) << secret << " in a step row:\n" << rows;
        EXPECT_EQ(payloads.find(secret), std::string::npos) << secret << " in an event:\n" << payloads;
        for (const auto& body : bodies) EXPECT_EQ(body.find(secret), std::string::npos) << secret << " sent:\n" << body;
    }
    // Plain typed text and cell data: the lines that report the action carry
    // their lengths only. (The screen's own text and the history may show them.)
    std::string action_lines;
    for (std::size_t at = 0, end; at < log_text.size(); at = end + 1) {
        end = log_text.find('\n', at);
        if (end == std::string::npos) end = log_text.size();
        const std::string_view line(log_text.data() + at, end - at);
        if (line.find("Executing action:") != std::string_view::npos) action_lines.append(line).push_back('\n');
    }
    ASSERT_FALSE(action_lines.empty());
    for (const auto& typed : {user_name, cell})
        EXPECT_EQ(action_lines.find(typed), std::string::npos) << typed << " logged:\n" << action_lines;
    // The masks stand where the texts would: the default reasoning, and the
    // model's own replies as it reads them back.
    EXPECT_NE(rows.find("Executing: TYPE:" + password + ":[secure text, 12 chars]"), std::string::npos) << rows;
    EXPECT_NE(bodies[1].find("TYPE:" + password + ":[secure text, 19 chars] || enter the password"),
              std::string::npos)
        << bodies[1];
    EXPECT_NE(bodies[4].find(user_name), std::string::npos) << "plain typed text stays in the model's history";
}

// The session keeps a long reply as an echo. The echo is cut from the masked
// reply: where the cut falls inside a secret, no piece of it is kept.
TEST_F(SecureTypingRun, ALongReplyIsCutOnlyAfterItsSecretIsMasked) {
    using engine::action_parsing::is_secure_field;
    const auto password = std::to_string(number_of([](const auto& e) { return is_secure_field(e); }));
    install_run();
    const std::string secret = "Pw-straddle-6690", piece = secret.substr(0, 8);
    const std::string head = "TYPE:" + password + ":" + secret + " || typed ";
    const std::size_t repeated_at = core::text_cut::kEchoBytes - piece.size();
    replies = {head + std::string(repeated_at - head.size(), '.') + secret + " again", "COMPLETE || done", "Done."};
    std::vector<std::string> bodies;
    on_request = [&](std::size_t, const RecordedRequest& request) { bodies.push_back(request.body); };

    ASSERT_TRUE(execute_reactive_loop(run.context).has_value());
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NE(bodies[1].find("[secure text, 16 chars] || typed ..."), std::string::npos) << bodies[1];
    for (const auto& body : bodies) EXPECT_EQ(body.find(piece), std::string::npos) << body;
}

}  // namespace
