// A run that types into a password field: the text reaches the field and no
// log line of any logger, no run log file, step row or event; the model reads
// its own replies back as it wrote them.
// Other typed text and cell data reach the log lines only as their lengths.

#include <gtest/gtest.h>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/secret_mask.hpp"
#include "core/text_cut.hpp"
#include "repository/automation_repository.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "step_loop_fixture.hpp"

namespace {

using namespace engine::automation_agent_engine;
using step_loop_test::StepLoop;
using test_support::RecordedRequest;

const char* const kSignUpPage = R"({"front": "Browser", "applications": [
  {"name": "Browser", "pid": 4102, "focused": "password", "windows": [{"role": "AXWindow", "title": "Sign up",
   "children": [
     {"id": "password", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "Password"},
     {"id": "confirm", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "Confirm password"},
     {"id": "sign-up", "role": "AXButton", "title": "Sign up"}]}]}]})";

const char* const kSignInPage = R"({"front": "Browser", "applications": [
  {"name": "Browser", "pid": 4101, "focused": "user", "windows": [{"role": "AXWindow", "title": "Sign in",
   "children": [
     {"role": "AXStaticText", "value": "User name"},
     {"id": "user", "role": "AXTextField", "description": "User name"},
     {"role": "AXStaticText", "value": "Password"},
     {"id": "password", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "Password"},
     {"id": "sign-in", "role": "AXButton", "title": "Sign in"}]}]}]})";

// A form in the browser: a label, a button, a field that cannot take the focus,
// an ordinary field, the password field and a PIN field that cannot take the
// focus; FOCUS names the field with the focus.
const char* const kFormPage = R"({"front": "Google Chrome", "applications": [
  {"name": "Google Chrome", "pid": 4103, "focused": "FOCUS", "windows": [{"role": "AXWindow", "title": "Sign in",
   "children": [
     {"id": "label", "role": "AXStaticText", "title": "Password"},
     {"id": "go", "role": "AXButton", "title": "Go"},
     {"id": "note", "role": "AXTextField", "description": "Note", "actions": [], "value_settable": false},
     {"id": "user", "role": "AXTextField", "description": "User name"},
     {"id": "password", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "Password"},
     {"id": "pin", "role": "AXTextField", "subrole": "AXSecureTextField", "description": "PIN", "actions": []}]}]}]})";

class SecureTypingRun : public StepLoop {
protected:
    void SetUp() override {
        StepLoop::SetUp();
        load_page(kSignInPage);
    }

    // Everything a run leaves behind where a text could end up.
    struct Traces {
        std::string log, run_log, rows, payloads;
        std::vector<std::string> bodies;
        std::string tables;  // every value of every table of the store
    };

    void load_page(std::string_view page_json) {
        auto page = platform::desktop::SimulatedDesktop::from_json_text(std::string(page_json));
        ASSERT_TRUE(page) << page.error();
        desktop.reset();
        desktop.emplace(std::move(*page));
    }

    // A fresh run on the same bench: no secrets, no events, no answers yet.
    void start_over() {
        test_support::reset_run_state();
        std::lock_guard lock(mutex);
        answered = 0;
        events.clear();
    }

    std::string password_number() {
        return std::to_string(number_of([](const auto& e) { return engine::action_parsing::is_secure_field(e); }));
    }
    std::string password_path() {
        update_app_state(run.context);
        std::lock_guard lock(ELEMENT_CACHE().mutex);
        for (const auto& element : ELEMENT_CACHE().value)
            if (engine::action_parsing::is_secure_field(element)) return element.path;
        ADD_FAILURE() << "no password field";
        return {};
    }

    // Runs the loop on `replies` (with the model session install_run left, or
    // without one: the stateless decisions) and gathers what it left.
    Traces run_and_gather(bool with_session) {
        install_run();
        if (!with_session) {
            std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
            engine::usage_tracker::LLM_SESSION().session.reset();
        }
        Traces traces;
        on_request = [&](std::size_t, const RecordedRequest& request) {
            traces.bodies.push_back(request.body);
        };
        auto [log, run_log] = logged([&] { EXPECT_TRUE(execute_reactive_loop(run.context).has_value()); });
        on_request = nullptr;
        traces.log = std::move(log);
        traces.run_log = std::move(run_log);
        for (const auto& row : steps())
            for (const auto* text : {&row.explanation, &row.next_step, &row.error_message})
                traces.rows += text->value_or("") + "\n";
        const auto whole_run = run_row();
        for (const auto* text : {&whole_run.error_message, &whole_run.clipboard, &whole_run.completion_message})
            traces.rows += text->value_or("") + "\n";
        const auto automation = run.store.db([&](SQLite::Database& db) {
            return repository::automation_repository::get_automation_by_id(db, whole_run.automation_id);
        });
        if (automation && *automation) traces.rows += (*automation)->nl_description.value_or("") + "\n";
        traces.tables = every_table();
        std::lock_guard lock(mutex);
        for (const auto& event : events) traces.payloads += event.payload.dump() + "\n";
        return traces;
    }
};

TEST_F(SecureTypingRun, TheSecretReachesTheFieldAndNothingElse) {
    const std::string secrets[] = {"Pw-with-reason-7431", "Pw-bare-9025", "Pw-unparsed-3318"};
    const std::string user_name = "Typed-name-5560", cell = "Cell-data-2207";
    using engine::action_parsing::is_secure_field;
    const auto password = std::to_string(number_of([](const auto& e) { return is_secure_field(e); }));
    const auto user = std::to_string(number_of(
        [](const auto& e) { return !is_secure_field(e) && e.role.find("TextField") != std::string::npos; }));
    replies = {"TYPE:" + password + ":" + secrets[0] + " || enter the password",
               "TYPE:" + password + ":" + secrets[1],
               "I will now type TYPE:" + password + ":" + secrets[2] + " into the form",
               "TYPE:" + user + ":" + user_name + " || enter the user name",
               "EXCEL_TYPE:A1:" + cell + " || fill the sheet",
               "COMPLETE || done",
               "Done."};
    const auto traces = run_and_gather(true);
    const auto& [log_text, file, rows, payloads, bodies, tables] = traces;

    ASSERT_GE(bodies.size(), 5u);
    const auto field = (*desktop)->stored("password", "AXValue");
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(std::get<std::string>(*field).ends_with(secrets[1])) << "the field got what was typed";

    for (const auto& secret : secrets) {
        EXPECT_EQ(log_text.find(secret), std::string::npos) << secret << " logged:\n" << log_text;
        EXPECT_EQ(file.find(secret), std::string::npos) << secret << " in the run log:\n" << file;
        EXPECT_EQ(rows.find(secret), std::string::npos) << secret << " in a step row:\n" << rows;
        EXPECT_EQ(payloads.find(secret), std::string::npos) << secret << " in an event:\n" << payloads;
    }
    // The mask stands where the text would in the default reasoning; the model
    // reads its own reply back as it wrote it.
    EXPECT_NE(rows.find("Executing: TYPE:" + password + ":[secure text, 12 chars]"), std::string::npos) << rows;
    EXPECT_NE(bodies[1].find("TYPE:" + password + ":" + secrets[0] + " || enter the password"), std::string::npos)
        << bodies[1];
    EXPECT_NE(bodies[4].find(user_name), std::string::npos) << "plain typed text stays in the model's history";
}

// Every way of typing into the password field makes the text a secret of the
// run, and no text the run stores (rows with their errors, the run row, the
// plan a re-plan writes), emits or logs after it holds it; the masks stand
// where the texts would.
TEST_F(SecureTypingRun, EveryTypingPathKeepsTheSecretOutOfWhatTheRunKeeps) {
    const auto password = password_number();
    const auto path = password_path();
    const auto typed = [&](const std::string& secret) { return "TYPE:" + password + ":" + secret + " || enter it"; };
    const struct {
        const char* path;
        std::string secret;
        std::vector<std::string> replies;
        std::string shown;  // a text the run keeps, with the mask in place
    } cases[] = {
        {"TYPE", "Pw-type-1107",
         {typed("Pw-type-1107"), "COMPLETE || signed in with Pw-type-1107", "Signed in with Pw-type-1107."},
         "signed in with [secure text, 12 chars]"},
        {"URL into the field", "Pw-url-2208",
         {"URL:" + password + ":Pw-url-2208", "COMPLETE || typed Pw-url-2208", "Done."},
         "Executing: URL:" + password + ":[secure text, 11 chars]"},
        {"NavigateURL into the field", "Pw-nav-3309",
         {nlohmann::json{{"action_type", "NavigateURL"},
                         {"app_name", "Browser"},
                         {"target_element", path},
                         {"parameters", {{"url", "Pw-nav-3309"}}},
                         {"reasoning", "go to Pw-nav-3309"}}
              .dump(),
          "COMPLETE || done", "Done."},
         "go to [secure text, 11 chars]"},
        {"a failing click naming it", "Pw-click-4410",
         {typed("Pw-click-4410"),
          nlohmann::json{{"action_type", "ClickElement"},
                         {"app_name", "Browser"},
                         {"target_element", "Pw-click-4410"},
                         {"reasoning", "press it"}}
              .dump(),
          "COMPLETE || done", "Done."},
         "Could not find or interact with element '[secure text, 13 chars]'"},
        {"a re-plan's reply", "Pw-plan-5511",
         {typed("Pw-plan-5511"), "STUCK || the form refuses Pw-plan-5511",
          "NAME: Sign in\n1. Type Pw-plan-5511 again\n2. Press Sign in", "COMPLETE || done", "Done."},
         "1. Type [secure text, 12 chars] again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        start_over();
        load_page(kSignInPage);
        replies = c.replies;
        const auto traces = run_and_gather(true);
        const auto field = (*desktop)->stored("password", "AXValue");
        ASSERT_TRUE(field.has_value());
        EXPECT_TRUE(std::get<std::string>(*field).ends_with(c.secret)) << "the field got what was typed";
        EXPECT_EQ(traces.log.find(c.secret), std::string::npos) << traces.log;
        EXPECT_EQ(traces.run_log.find(c.secret), std::string::npos) << traces.run_log;
        EXPECT_EQ(traces.rows.find(c.secret), std::string::npos) << traces.rows;
        EXPECT_EQ(traces.payloads.find(c.secret), std::string::npos) << traces.payloads;
        EXPECT_NE((traces.rows + traces.payloads).find(c.shown), std::string::npos) << traces.rows << traces.payloads;
    }
}

// Keys go into the element with the focus, whichever element the command
// aimed at. Every way of typing, aimed at a label, a button, a field that cannot
// take the focus or a secure field, with the focus in the password field or in
// an ordinary one: where a secure field is involved, the text is a secret
// before anything of its step is written, so it leaves no trace anywhere, and
// no secret lands in an ordinary field (a secure field that cannot take the
// focus is not typed for at all).
TEST_F(SecureTypingRun, TheKeysDestinationDecidesTheSecret) {
    struct Target {
        const char* name;
        const char* id;
        std::string role, label;
        bool secure;
    };
    const Target targets[] = {{"a label", "label", "STATIC_TEXT_MARKER", "Password", false},
                              {"a button", "go", "AXButton", "Go", false},
                              {"a field that cannot take the focus", "note", "AXTextField", "Note", false},
                              {"the password field", "password", "AXTextField", "Password", true},
                              {"a PIN field that cannot take the focus", "pin", "AXTextField", "PIN", true}};
    const auto json_typing = [](const char* type, const std::string& app, const std::string& path, const char* key,
                                const std::string& text) {
        return nlohmann::json{{"action_type", type},
                              {"app_name", app},
                              {"target_element", path},
                              {"parameters", {{key, text}}},
                              {"reasoning", "enter " + text}}
            .dump();
    };
    const std::vector<std::string> ways = {"TYPE", "JSON TypeText", "URL", "NavigateURL", "search", "redirect"};
    int made = 0;
    for (const auto& way : ways) {
        const bool element_less = way == "search" || way == "redirect";
        for (const char* focus : {"password", "user"}) {
            for (const auto& target : targets) {
                if (element_less && &target != &targets[0]) continue;
                if (!target.secure && std::string_view(focus) != "password") continue;
                const std::string secret = "Pw-" + std::to_string(++made) + "-keys";
                SCOPED_TRACE(element_less ? way + ", focus in " + focus
                                          : way + " aimed at " + target.name + ", focus in " + focus);
                start_over();
                std::string page = kFormPage;
                page.replace(page.find("FOCUS"), 5, focus);
                load_page(page);
                const auto number = std::to_string(number_of([&](const auto& e) {
                    return e.role.find(target.role) != std::string::npos &&
                           (e.title == target.label || e.description == target.label);
                }));
                std::string path;
                {
                    std::lock_guard map_lock(DISPLAY_TO_CACHE_MAP().mutex);
                    std::lock_guard cache_lock(ELEMENT_CACHE().mutex);
                    path = ELEMENT_CACHE().value[DISPLAY_TO_CACHE_MAP().value[std::stoul(number) - 1]].path;
                }
                const std::string first =
                    way == "TYPE"            ? "TYPE:" + number + ":" + secret + " || enter " + secret
                    : way == "JSON TypeText" ? json_typing("TypeText", "Google Chrome", path, "text", secret)
                    : way == "URL"           ? "URL:" + number + ":" + secret + " || go to " + secret
                    : way == "NavigateURL"   ? json_typing("NavigateURL", "Google Chrome", path, "url", secret)
                    : way == "search"        ? "GOOGLE_SEARCH:" + secret + " || look up " + secret
                                             : json_typing("NavigateURL", "Vestrel", "AXTextField:Address", "url", secret);
                replies = {first, "COMPLETE || done with " + secret, "Done with " + secret + "."};
                const auto traces = run_and_gather(true);

                EXPECT_EQ(traces.log.find(secret), std::string::npos) << traces.log;
                EXPECT_EQ(traces.run_log.find(secret), std::string::npos) << traces.run_log;
                EXPECT_EQ(traces.rows.find(secret), std::string::npos) << traces.rows;
                EXPECT_EQ(traces.payloads.find(secret), std::string::npos) << traces.payloads;
                EXPECT_EQ(traces.tables.find(secret), std::string::npos) << traces.tables;
                for (const char* ordinary : {"user", "note"}) {
                    const auto value = (*desktop)->stored(ordinary, "AXValue");
                    EXPECT_FALSE(value && std::get<std::string>(*value).find(secret) != std::string::npos)
                        << "typed into " << ordinary;
                }
                const auto typed = (*desktop)->stored("password", "AXValue");
                const bool landed = typed && std::get<std::string>(*typed).find(secret) != std::string::npos;
                if (std::string_view(target.id) == "pin" && !element_less) {
                    EXPECT_FALSE(landed);
                    EXPECT_NE(traces.rows.find("the secure field did not take the focus"), std::string::npos)
                        << traces.rows;
                } else {
                    EXPECT_TRUE(landed) << "the keys went into the password field";
                }
            }
        }
    }
}

// A later reasoning that repeats a typed secret across the echo limit, or a
// secret longer than the limit: the echo kept of it (the step row, the event,
// the log lines) is cut from the masked reasoning, so no piece of the secret
// stays anywhere.
TEST_F(SecureTypingRun, AReasoningCutAtTheEchoLimitKeepsNoPieceOfTheSecret) {
    const auto password = password_number();
    const auto button = std::to_string(number_of([](const auto& e) { return e.title == "Sign in"; }));
    const std::string straddling = "Cut-secret-" + std::string(189, 'q');
    const std::string longer = "Long-secret-" + std::string(2'500, 'z');
    const struct {
        const char* name;
        std::string secret;
        std::size_t at;  // where the reasoning repeats it
    } cases[] = {
        {"starting 10 bytes before the limit", straddling, core::text_cut::kEchoBytes - 10},
        {"longer than the limit", longer, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        load_page(kSignInPage);
        std::string reasoning = std::string(c.at, '.') + c.secret;
        reasoning.resize(std::max<std::size_t>(reasoning.size() + 10, 2'500), '-');
        replies = {"TYPE:" + password + ":" + c.secret, "CLICK:" + button + " || " + reasoning, "COMPLETE || done",
                   "Done."};
        const auto traces = run_and_gather(true);
        const auto piece = c.secret.substr(0, 10);
        EXPECT_EQ(traces.log.find(piece), std::string::npos) << traces.log;
        EXPECT_EQ(traces.run_log.find(piece), std::string::npos) << traces.run_log;
        EXPECT_EQ(traces.rows.find(piece), std::string::npos) << traces.rows;
        EXPECT_EQ(traces.payloads.find(piece), std::string::npos) << traces.payloads;
        EXPECT_EQ(traces.tables.find(piece), std::string::npos) << traces.tables;
        EXPECT_NE(traces.rows.find(core::secure_text_mask(c.secret.size())), std::string::npos) << traces.rows;
    }
}

// A secret that holds a mask's own shape is still a secret: it is masked
// whole wherever the run repeats it.
TEST_F(SecureTypingRun, ASecretShapedLikeAMaskIsMasked) {
    const std::string secret = "x[1 chars]y";
    replies = {"TYPE:" + password_number() + ":" + secret + " || typing " + secret,
               "COMPLETE || signed in with " + secret, "Signed in with " + secret + "."};
    const auto traces = run_and_gather(true);
    EXPECT_TRUE(std::get<std::string>((*desktop)->stored("password", "AXValue").value()).ends_with(secret));
    for (const auto* traced : {&traces.log, &traces.run_log, &traces.rows, &traces.payloads, &traces.tables})
        EXPECT_EQ(traced->find(secret), std::string::npos) << *traced;
    EXPECT_NE(traces.rows.find("signed in with [secure text, 11 chars]"), std::string::npos) << traces.rows;
}

// The model chooses a password, types it into the password field and, a step
// later, into the confirmation field: it reads its first reply back as it wrote
// it, both typings land, and nothing the run keeps holds the password.
TEST_F(SecureTypingRun, APasswordTheModelChoseCanBeTypedAgain) {
    load_page(kSignUpPage);
    const auto number_described = [&](const std::string& description) {
        return std::to_string(number_of([&](const auto& e) { return e.description == description; }));
    };
    const auto password = number_described("Password"), confirm = number_described("Confirm password");
    const std::string chosen = "Chosen-pw-8841";
    replies = {"TYPE:" + password + ":" + chosen + " || I choose the password " + chosen,
               "TYPE:" + confirm + ":" + chosen + " || the same password again", "COMPLETE || signed up", "Done."};
    const auto traces = run_and_gather(true);

    for (const char* id : {"password", "confirm"}) {
        const auto field = (*desktop)->stored(id, "AXValue");
        ASSERT_TRUE(field.has_value()) << id;
        EXPECT_EQ(std::get<std::string>(*field), chosen) << id;
    }
    ASSERT_GE(traces.bodies.size(), 2u);
    EXPECT_NE(traces.bodies[1].find("I choose the password " + chosen), std::string::npos) << traces.bodies[1];
    EXPECT_EQ(traces.log.find(chosen), std::string::npos) << traces.log;
    EXPECT_EQ(traces.run_log.find(chosen), std::string::npos) << traces.run_log;
    EXPECT_EQ(traces.rows.find(chosen), std::string::npos) << traces.rows;
    EXPECT_EQ(traces.payloads.find(chosen), std::string::npos) << traces.payloads;
    for (const auto& row : steps()) EXPECT_EQ(row.status, "completed") << row.explanation.value_or("");
}

// Every form a typing into the password field can take, and every reply that
// fails to parse but carries a typed text or cell data: the text reaches the
// field (when the reply parses) and no log line, run log, row or event, not
// even where the reasoning repeats it.
TEST_F(SecureTypingRun, EveryReplyFormKeepsTheTypedSecret) {
    using engine::action_parsing::is_secure_field;
    const auto password = std::to_string(number_of([](const auto& e) { return is_secure_field(e); }));
    const auto user = std::to_string(number_of(
        [](const auto& e) { return !is_secure_field(e) && e.role.find("TextField") != std::string::npos; }));
    std::string password_path;
    {
        std::lock_guard lock(ELEMENT_CACHE().mutex);
        for (const auto& element : ELEMENT_CACHE().value)
            if (is_secure_field(element)) password_path = element.path;
    }
    const std::string secret = "Pw-form-4471";
    const nlohmann::json typing = {{"action_type", "TypeText"},
                                   {"app_name", "Browser"},
                                   {"target_element", password_path},
                                   {"parameters", {{"text", secret}}},
                                   {"reasoning", "enter the password " + secret}};
    const std::string cut_off_json = typing.dump().substr(0, typing.dump().find(secret) + secret.size());
    const struct {
        const char* form;
        std::string reply;
        bool typed;  // the reply parses and types into the field
    } cases[] = {
        {"JSON", typing.dump(), true},
        {"reasoning repeating it", "TYPE:" + password + ":" + secret + " || typing " + secret, true},
        {"list", "TYPE:" + user + ":Jane:::" + password + ":" + secret + " || sign in with " + secret, true},
        {"follow-up key", "TYPE:" + password + ":" + secret + "::PRESS:enter || then submit", true},
        {"lower case", "type:" + password + ":" + secret + " || in lower case", false},
        {"history label form", "TYPE_MULTI:" + password + ":" + secret + " || as the history shows it", false},
        {"cut-off JSON", cut_off_json, false},
        {"list with a bad pair", "TYPE:" + password + ":a:::" + secret + " || two fields", false},
        {"malformed EXCEL_TYPE", "EXCEL_TYPE:A1 " + secret + " || fill", false},
        {"EXCEL_TYPE without a pair", "EXCEL_TYPE:" + secret, false},
    };
    for (const auto& [form, reply, typed] : cases) {
        SCOPED_TRACE(form);
        test_support::reset_run_state();
        {
            std::lock_guard lock(mutex);
            answered = 0;
            events.clear();
        }
        replies = {reply, "COMPLETE || done", "Done."};
        const auto traces = run_and_gather(true);
        ASSERT_GE(traces.bodies.size(), 2u);
        EXPECT_EQ(steps().front().status, typed ? "completed" : "failed");
        if (typed) {
            const auto field = (*desktop)->stored("password", "AXValue");
            ASSERT_TRUE(field.has_value());
            EXPECT_TRUE(std::get<std::string>(*field).ends_with(secret)) << "the field got what was typed";
        }
        EXPECT_EQ(traces.log.find(secret), std::string::npos) << traces.log;
        EXPECT_EQ(traces.run_log.find(secret), std::string::npos) << traces.run_log;
        EXPECT_EQ(traces.rows.find(secret), std::string::npos) << traces.rows;
        EXPECT_EQ(traces.payloads.find(secret), std::string::npos) << traces.payloads;
        // A parsed reply goes back to the model as written; an unparsed one only
        // as an echo with its typed texts masked.
        EXPECT_EQ(traces.bodies[1].find(secret) != std::string::npos, typed) << traces.bodies[1];
    }
}

// Plain typed text and cell data reach no log line and no run log file but as
// their lengths, whichever way the reply is written and whichever way the model
// is asked; the model's own history keeps them.
TEST_F(SecureTypingRun, PlainTypedTextAndCellDataReachLogsOnlyAsLengths) {
    const std::string typed[] = {"Bare-name-5560", "Reasoned-name-6671"};
    const std::string cells[] = {"Bare-cells-2207", "Set-cell-8812", "Chain-first-4471", "Chain-next-5582",
                                 "Formula-text-9931"};
    const auto user = std::to_string(number_of([](const auto& e) {
        return !engine::action_parsing::is_secure_field(e) && e.role.find("TextField") != std::string::npos;
    }));
    for (const bool with_session : {true, false}) {
        SCOPED_TRACE(with_session ? "incremental decisions" : "stateless decisions");
        test_support::reset_run_state();
        {
            std::lock_guard lock(mutex);
            answered = 0;
        }
        replies = {"TYPE:" + user + ":" + typed[0],
                   "TYPE:" + user + ":" + typed[1] + " || enter the user name",
                   "EXCEL_TYPE:A1:" + cells[0],
                   "EXCEL_SET_CELL:B2:" + cells[1] + " || set one cell",
                   "EXCEL_SET_CELL:C3:" + cells[2] + "|||D4:" + cells[3] + "|||EXCEL_BOLD:C3:D4 || a chain",
                   "EXCEL_SET_FORMULA:E5:=LEN(\"" + cells[4] + "\")",
                   "COMPLETE || done",
                   "Done."};
        auto traces = run_and_gather(with_session);
        ASSERT_GE(traces.bodies.size(), 7u);
        // A field's identifier names it by the value it shows ("AXTextField:User
        // name_Bare-name-5560"), so the field's content is in every line that names
        // the field. That is the screen's text, not the typed text.
        for (auto* traced : {&traces.log, &traces.run_log})
            for (const auto& text : typed) {
                const std::string identifier = "User name_" + text;
                for (auto at = traced->find(identifier); at != std::string::npos;
                     at = traced->find(identifier, at))
                    traced->erase(at, identifier.size());
            }
        for (const auto& text : {typed[0], typed[1], cells[0], cells[1], cells[2], cells[3], cells[4]}) {
            EXPECT_EQ(traces.log.find(text), std::string::npos) << text << " logged:\n" << traces.log;
            EXPECT_EQ(traces.run_log.find(text), std::string::npos) << text << " in the run log:\n"
                                                                    << traces.run_log;
        }
        EXPECT_NE(traces.log.find("Executing: TYPE:" + user + ":[14 chars]"), std::string::npos)
            << traces.log;
        EXPECT_NE(traces.log.find("EXCEL_SET_CELL:C3:[16 chars]|||D4:[15 chars]|||EXCEL_BOLD:C3:D4"),
                  std::string::npos)
            << traces.log;
        EXPECT_NE(traces.bodies[2].find(typed[0]), std::string::npos)
            << "the model's history keeps typed text";
        if (with_session) {
            EXPECT_TRUE(std::ranges::any_of(traces.bodies, [&](const auto& body) {
                return body.find(cells[2]) != std::string::npos;
            })) << "the model's own replies keep chained cell data";
        }
    }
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
    // The history holds the model's own words whole; the kept echo is the
    // reply cut, which must hold no piece of the secret a mask cannot find.
    const auto request = nlohmann::json::parse(bodies[1]);
    const auto& kept = request.at("messages").at(0);
    ASSERT_EQ(kept.at("role"), "assistant");
    const auto echo = kept.at("content").get<std::string>();
    EXPECT_TRUE(echo.starts_with("TYPE:" + password + ":[secure text, 16 chars] || typed ...")) << echo;
    EXPECT_EQ(echo.find(piece), std::string::npos) << echo;
}

}  // namespace
