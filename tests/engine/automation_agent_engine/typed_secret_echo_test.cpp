// A secret typed into a password field is known by the field the desktop typed
// it into, however the reply named that field, and from then on it stays out of
// everything the run logs, shows or stores of the model's words: log lines, the
// run log, rows and events, in whatever spelling the model repeats it. The
// model's own requests keep its words, and the user's objective keeps it.

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/log.hpp"
#include "core/secret_mask.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"
#include "engine/action_parsing/secure_input.hpp"
#include "engine/agent_mode_engine/agent_mode_state.hpp"
#include "engine/automation_agent_engine/agent_mode_loop.hpp"
#include "engine/automation_agent_engine/step_loop.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "step_loop_fixture.hpp"

namespace {

using namespace engine::automation_agent_engine;
using json = nlohmann::json;
using test_support::RecordedRequest;

// Every string of a JSON value, decoded, one a line: a body or a payload as
// the model or a listener reads it.
void append_strings(const json& value, std::string& out) {
    if (value.is_string()) {
        out += value.get<std::string>() + "\n";
    } else if (value.is_structured()) {
        for (const auto& item : value) append_strings(item, out);
    }
}

// `text` without every copy of `part`.
std::string without(std::string text, const std::string& part) {
    for (auto at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Places where `secret` stands in `text`. A secret of digits inside a longer
// number (a time, an id) is another number, not the secret.
std::size_t places_of(const std::string& text, const std::string& secret) {
    std::size_t count = 0;
    const bool digits = std::ranges::all_of(secret, is_digit);
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 1)) {
        const bool longer_number = digits && ((at > 0 && is_digit(text[at - 1])) ||
                                              (at + secret.size() < text.size() && is_digit(text[at + secret.size()])));
        if (!longer_number) ++count;
    }
    return count;
}

struct Traces {
    std::string log, run_log, rows, events, memory, tables;
    std::string database;             // the store's files as they lie on disk
    std::vector<std::string> bodies;  // decoded strings of each request
    std::string error;                // the loop's failure, as the run entry stores it
};

class TypedSecretEcho : public step_loop_test::StepLoop {
protected:
    void SetUp() override {
        StepLoop::SetUp();
        load_editor();
    }

    void load_editor() {
        auto editor = platform::desktop::SimulatedDesktop::from_file(
            (test_support::suite_dir("desktop") / "fixtures" / "document_editor.json").string());
        ASSERT_TRUE(editor.has_value()) << editor.error();
        desktop.reset();
        desktop.emplace(std::move(*editor));
    }

    // A fresh run on the same bench: no secrets, events, answers or memory yet.
    void start_over() {
        test_support::reset_run_state();
        {
            std::lock_guard lock(mutex);
            answered = 0;
            events.clear();
        }
        engine::memory_manager::clear_memory();
        load_editor();
    }

    std::size_t number_titled(const std::string& label) {
        return number_of([&](const auto& e) { return e.title == label || e.description == label; });
    }

    // Runs the standard loop or agent mode on `replies` with `objective` in the
    // conversation's opening, as the run entry puts it, and gathers what it left.
    Traces run_and_gather(const std::string& objective, bool agent_mode, bool may_fail = false) {
        install_run();
        std::int64_t automation_id = 0;
        {
            std::lock_guard lock(AUTOMATION_STATE().mutex);
            AUTOMATION_STATE().value->objective = objective;
            automation_id = AUTOMATION_STATE().value->automation_id;
        }
        (void)run.store.db([&](SQLite::Database& db) {
            SQLite::Statement update(db, "UPDATE automations SET objective = ?1 WHERE id = ?2");
            update.bind(1, objective);
            update.bind(2, automation_id);
            return update.exec();
        });
        {
            std::lock_guard lock(engine::usage_tracker::LLM_SESSION().mutex);
            engine::usage_tracker::LLM_SESSION().session.emplace("run-1", "Objective: " + objective, "Ready.");
        }
        if (agent_mode) {
            std::lock_guard lock(engine::agent_mode_engine::CURRENT_PHASE().mutex);
            engine::agent_mode_engine::CURRENT_PHASE().value =
                engine::agent_mode_engine::AgentPhase{.name = "Sign in", .goal = "Sign in", .steps = {"Sign in"}};
        }
        Traces traces;
        on_request = [&](std::size_t, const RecordedRequest& request) {
            std::string strings;
            append_strings(json::parse(request.body), strings);
            traces.bodies.push_back(std::move(strings));
        };
        auto [log, run_log] = logged([&] {
            if (!agent_mode) {
                auto ran = execute_reactive_loop(run.context);
                if (!ran) traces.error = ran.error();
                EXPECT_TRUE(ran || may_fail) << traces.error;
                return;
            }
            engine::types::ExecutionState execution;
            {
                std::lock_guard lock(AUTOMATION_STATE().mutex);
                execution = *AUTOMATION_STATE().value;
            }
            EXPECT_TRUE(execute_agent_mode_loop(run.context, execution, objective).has_value());
        });
        on_request = nullptr;
        traces.log = std::move(log);
        traces.run_log = std::move(run_log);
        for (const auto& row : steps())
            for (const auto* text : {&row.explanation, &row.next_step, &row.error_message})
                traces.rows += text->value_or("") + "\n";
        const auto whole_run = run_row();
        for (const auto* text : {&whole_run.error_message, &whole_run.clipboard, &whole_run.completion_message})
            traces.rows += text->value_or("") + "\n";
        {
            std::lock_guard lock(mutex);
            for (const auto& event : events) append_strings(event.payload, traces.events);
        }
        traces.tables = every_table();
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data"))
            if (entry.path().filename().string().starts_with("vestrelworkflows.sqlite"))
                traces.database += test_support::read_file(entry.path());
        traces.memory = engine::memory_manager::get_memory_contents();
        for (const auto& history : app_state_history()) traces.memory += history + "\n";
        return traces;
    }

    std::vector<std::string> app_state_history() {
        std::vector<std::string> out;
        std::lock_guard lock(APP_STATE().mutex);
        if (APP_STATE().value)
            for (const auto& entry : APP_STATE().value->action_history) out.push_back(entry.action + " - " + entry.result);
        return out;
    }

    std::string password_value() {
        const auto field = (*desktop)->stored("password", "AXValue");
        return field ? std::get<std::string>(*field) : std::string();
    }
};

json typing(const std::string& target, const std::string& text) {
    return {{"action_type", "TypeText"},
            {"app_name", "Quill"},
            {"target_element", target},
            {"parameters", {{"text", text}}},
            {"reasoning", "enter the password"}};
}

TEST_F(TypedSecretEcho, ATypedSecretLeavesNoEchoAfterIt) {
    const auto password = std::to_string(number_titled("Password"));
    const auto email = std::to_string(number_titled("Email"));
    const auto keep = std::to_string(number_titled("Keep me signed in"));
    const auto bold = std::to_string(number_titled("Bold"));
    const std::string escaped_secret = "Pw\"caf\xc3\xa9/77";
    const std::string escaped_spelling = R"(Pw\"caf\u00e9\/77)";
    const std::string long_text(2'100, 'a');

    const std::string user_name(6'152, 'u');
    const std::string pin_beside = "; PIN4821 since 2018-04-12 12:48",
                      order_beside = "; order 4111-1111 of 1111-11-14";

    // The later replies of a standard run: a reasoning, a memory, a summary and
    // the closing words, each repeating the secret as `spelled`, the first two
    // with `beside` (user data that stays) after it.
    const auto repeats = [&](const std::string& spelled, const std::string& beside = "") {
        return std::vector<std::string>{
            "CLICK:" + keep + " || the password " + spelled + " is in" + beside,
            "MEMORY_SAVE: signed in with " + spelled + beside,
            "COMPLETE || signed in with " + spelled,
            "Signed in; the password " + spelled + " works.",
        };
    };
    const auto then = [](std::string first, std::vector<std::string> rest) {
        rest.insert(rest.begin(), std::move(first));
        return rest;
    };
    // clang-format off
    const struct Case {
        const char* form;
        std::string secret;
        std::vector<std::string> spellings;  // as the replies write it
        std::vector<std::string> replies;
        bool agent_mode = false;
        bool typed = true;  // the field receives the secret
        std::string objective = "Sign in to sync";
        // Text beside the secret that stays as given, in the rows and the
        // store's tables, and (kept_in_log) in the log; it may hold the
        // secret's characters, nothing else may.
        std::vector<std::string> kept;
        std::string focus;  // the field with the focus when the run starts, when not the body
        std::vector<std::string> kept_in_log;
    } cases[] = {
        {"JSON, the field's label", "Pw-label-8812",
         {"Pw-label-8812"},
         then(typing("Password", "Pw-label-8812").dump(), repeats("Pw-label-8812"))},
        {"JSON, a loose path", "Pw-loose-6630",
         {"Pw-loose-6630"},
         then(typing("AXTextField:Password:x", "Pw-loose-6630").dump(), repeats("Pw-loose-6630"))},
        {"JSON with escapes, repeated escaped", escaped_secret,
         {escaped_secret, escaped_spelling},
         then(R"({"action_type": "TypeText", "app_name": "Quill", "target_element": "Password", )"
              R"("parameters": {"text": ")" + escaped_spelling + R"("}, "reasoning": "typing )" + escaped_spelling +
                  R"("})",
              {R"({"action_type": "ClickElement", "app_name": "Quill", "target_element": "Keep me signed in", )"
               R"("reasoning": "the password )" + escaped_spelling + R"( is in"})",
               "COMPLETE || signed in with " + escaped_secret, "Signed in with " + escaped_spelling + "."})},
        {"line form with a list", "Pw-list-4471",
         {"Pw-list-4471"},
         then("TYPE:" + email + ":ann@example.test:::" + password + ":Pw-list-4471 || sign in", repeats("Pw-list-4471"))},
        {"a short secret beside the same digits", "1234",
         {"1234"},
         then("TYPE:" + password + ":1234 || the PIN",
              {"CLICK:" + keep + " || order 12345 is open; PIN 1234 is in", "MEMORY_SAVE: PIN 1234 for order 12345",
               "COMPLETE || PIN 1234 entered", "Done with PIN 1234."}),
         false, true, "Sign in with the PIN 1234", {"order 12345"}},
        {"the objective names the value", "Pw-named-5521",
         {"Pw-named-5521"},
         then("TYPE:" + password + ":Pw-named-5521 || the password from the task", repeats("Pw-named-5521")),
         false, true, "Sign in with the password Pw-named-5521"},
        {"agent mode's long list with a secure pair", "Pw-agent-9025",
         {"Pw-agent-9025"},
         {"TYPE:" + email + ":" + long_text + ":::" + password + ":Pw-agent-9025 || fill the form",
          "COMPLETE || filled in, the password Pw-agent-9025 too", "COMPLETE: Filled the form with Pw-agent-9025",
          "Done."},
         true, false},
        {"JSON aimed at a button by a loose name, the focus in the password field", "Pw-fuzzy-7318",
         {"Pw-fuzzy-7318"},
         then(typing("Bold", "Pw-fuzzy-7318").dump(), repeats("Pw-fuzzy-7318")),
         false, true, "Sign in to sync", {}, "password"},
        {"agent mode aimed at a button, the focus in the password field", "Pw-button-6614",
         {"Pw-button-6614"},
         {"TYPE:" + bold + ":Pw-button-6614 || type it", "COMPLETE || typed Pw-button-6614",
          "COMPLETE: Typed Pw-button-6614", "Done."},
         true, true, "Sign in to sync", {}, "password"},
        // Typed with the key that submits the form or moves on, written back
        // without it beside an e-mail address that begins as the password does.
        {"JSON ending in Enter", "Pw-enter-8812\n",
         {"Pw-enter-8812"},
         then(typing("Password", "Pw-enter-8812\n").dump(), repeats("Pw-enter-8812", "; mail Pw-enter@example.com")),
         false, true, "Sign in to sync", {"mail Pw-enter@example.com"}},
        {"JSON ending in CR LF", "Pw-crlf-5521\r\n",
         {"Pw-crlf-5521"},
         then(typing("Password", "Pw-crlf-5521\r\n").dump(), repeats("Pw-crlf-5521", "; mail Pw-crlf@example.com")),
         false, true, "Sign in to sync", {"mail Pw-crlf@example.com"}},
        {"JSON ending in Tab", "Pw-tab-7734\t",
         {"Pw-tab-7734"},
         then(typing("Password", "Pw-tab-7734\t").dump(), repeats("Pw-tab-7734", "; mail Pw-tab@example.com")),
         false, true, "Sign in to sync", {"mail Pw-tab@example.com"}},
        {"a PIN against Han, Hiragana and Thai letters", "4821",
         {"4821"},
         then("TYPE:" + password + ":4821 || the PIN",
              {"CLICK:" + keep + " || 暗証番号は4821です" + pin_beside, "MEMORY_SAVE: 密码是4821" + pin_beside,
               "COMPLETE || รหัสคือ4821", "暗証番号は4821です。"}),
         false, true, "Sign in to sync", {pin_beside}},
        {"a card number in groups", "4111111111111111",
         {"4111111111111111", "4111 1111 1111 1111", "4111-1111-1111-1111"},
         then("TYPE:" + password + ":4111111111111111 || the card",
              {"CLICK:" + keep + " || card 4111 1111 1111 1111 is in" + order_beside,
               "MEMORY_SAVE: card 4111-1111-1111-1111" + order_beside, "COMPLETE || paid with 4111 1111 1111 1111",
               "Paid with 4111-1111-1111-1111."}),
         false, true, "Sign in to sync", {order_beside}},
        // The user name's length, which the log writes as "[6152 chars]", is a
        // count the program may write: the PIN stays there.
        {"a PIN as a mask's count beside a length the program wrote", "6152",
         {"6152"},
         then("TYPE:" + password + ":6152 || the PIN",
              {"CLICK:" + email + " || to the email", "TYPE:" + email + ":" + user_name + " || the user name",
               "MEMORY_SAVE: the PIN is [secure text, 6152 chars]", "COMPLETE || typed [secure text, 6152 chars]",
               "Typed [secure text, 6152 chars]."}),
         false, true, "Sign in to sync", {}, "", {"[6152 chars]"}},
        // Each typing sets the field: it ends with the second.
        {"a password typed in two commands into the field", "Lm2!pw",
         {"Kq7#zLm2!pw"},
         then(typing("Password", "Kq7#z").dump(),
              then(typing("Password", "Lm2!pw").dump(), repeats("Kq7#zLm2!pw", "; mail Kq7@example.com"))),
         false, true, "Sign in to sync", {"mail Kq7@example.com"}},
        {"a card number typed in groups, written back compact", "4111 1111 1111 1111",
         {"4111 1111 1111 1111", "4111111111111111"},
         then(typing("Password", "4111 1111 1111 1111").dump(), repeats("4111111111111111", order_beside)),
         false, true, "Sign in to sync", {order_beside}},
        {"an IBAN typed in groups, written back with dots", "DE89 3704 0044 0532 0130 00",
         {"DE89370400440532013000", "DE89.3704.0044.0532.0130.00"},
         then(typing("Password", "DE89 3704 0044 0532 0130 00").dump(),
              repeats("DE89.3704.0044.0532.0130.00", "; IBAN DE89 3704 of +49 30 1234567")),
         false, true, "Sign in to sync", {"IBAN DE89 3704 of +49 30 1234567"}},
        {"a password typed with a space at its end", "Pw-space-3318 ",
         {"Pw-space-3318"},
         then(typing("Password", "Pw-space-3318 ").dump(), repeats("Pw-space-3318", "; mail Pw-space@example.com")),
         false, true, "Sign in to sync", {"mail Pw-space@example.com"}},
        {"a PIN after prolonged sound marks", "4821",
         {"4821"},
         then("TYPE:" + password + ":4821 || the PIN",
              {"CLICK:" + keep + " || ナンバー4821" + pin_beside, "MEMORY_SAVE: ｷｰ4821" + pin_beside,
               "COMPLETE || キー4821です", "ｶﾞ4821, カ\u3099" "4821."}),
         false, true, "Sign in to sync", {pin_beside}},
        {"a long PIN as a mask's count", "73519284650192837465",
         {"73519284650192837465"},
         then("TYPE:" + password + ":73519284650192837465 || the PIN",
              {"CLICK:" + keep + " || [text withheld, 73519284650192837465 bytes]",
               "MEMORY_SAVE: [73519284650192837465 chars]", "COMPLETE || [secure text, 73519284650192837465 chars]",
               "Done."})},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        start_over();
        if (!c.focus.empty()) {
            ASSERT_TRUE((*desktop)->user_focus(c.focus));
        }
        replies = c.replies;
        const auto traces = run_and_gather(c.objective, c.agent_mode);
        ASSERT_GE(traces.bodies.size(), 2u);
        if (c.typed) {
            EXPECT_TRUE(password_value().ends_with(c.secret)) << "the field got what was typed";
        }
        for (const auto& kept : c.kept) {
            EXPECT_NE(traces.rows.find(kept), std::string::npos) << kept << " in:\n" << traces.rows;
            EXPECT_NE(traces.tables.find(kept), std::string::npos) << kept << " in:\n" << traces.tables;
        }
        for (const auto& kept : c.kept_in_log) EXPECT_NE(traces.log.find(kept), std::string::npos) << kept;
        const auto without_kept = [&](std::string text) {
            for (const auto& kept : c.kept) text = without(text, kept);
            for (const auto& kept : c.kept_in_log) text = without(text, kept);
            return text;
        };
        for (const auto& spelled : c.spellings) {
            SCOPED_TRACE(spelled);
            for (const auto* traced : {&traces.log, &traces.run_log, &traces.rows, &traces.events})
                EXPECT_EQ(places_of(without_kept(*traced), spelled), 0u) << *traced;
            for (const auto* stored : {&traces.tables, &traces.database})
                EXPECT_EQ(places_of(without_kept(without(*stored, c.objective)), spelled), 0u) << *stored;
        }
        // The model reads its own words back as it wrote them (a reply too long
        // to keep whole, agent mode's list here, is kept as a masked echo).
        if (!c.agent_mode) {
            EXPECT_TRUE(std::ranges::any_of(traces.bodies, [&](const std::string& body) {
                return places_of(without(body, c.objective), c.spellings.back()) > 0;
            })) << "the model's later requests hold its reply as written";
        }
        for (std::size_t i = 1; i < traces.bodies.size(); ++i)
            EXPECT_NE(traces.bodies[i].find(c.objective), std::string::npos)
                << "the objective stays as written in request " << i << ":\n"
                << traces.bodies[i];
        if (c.agent_mode && !c.typed) {
            EXPECT_NE(traces.memory.find(engine::action_parsing::secure_text_mask(c.secret)), std::string::npos)
                << "the redirect keeps the secure pair as its mask:\n" << traces.memory;
        }
    }
}

// Keys or a space typed alone into the password field reach it and are no
// secret: the line breaks and spaces of every text the run writes stay as they
// are, the lines the program writes too; only the typing's own label shows
// them, as their length.
TEST_F(TypedSecretEcho, KeysOrASpaceAloneAreNoSecret) {
    const std::string reasoning = "keep  me signed in:\n the box  is next\tto it";
    const json click = {{"action_type", "ClickElement"},
                        {"app_name", "Quill"},
                        {"target_element", "Keep me signed in"},
                        {"reasoning", reasoning}};
    for (const std::string typed : {"\n", " ", "\t\t", "\r\n\r\n"}) {
        SCOPED_TRACE(json(typed).dump());
        start_over();
        replies = {typing("Password", typed).dump(), click.dump(),
                   "MEMORY_SAVE: signed in at 12 48 with  two spaces", "COMPLETE || signed in",
                   "Signed in.\nAll done."};
        const auto traces = run_and_gather("Sign in to sync", false);
        EXPECT_TRUE(password_value().ends_with(typed)) << "the keys reached the field";
        EXPECT_NE(traces.rows.find(reasoning), std::string::npos) << traces.rows;
        EXPECT_NE(traces.tables.find(reasoning), std::string::npos);
        EXPECT_NE(traces.tables.find("signed in at 12 48 with  two spaces"), std::string::npos);
        // The typing's own label shows the keys as a length ("[1 chars]"): no mask stands anywhere.
        for (const auto* traced :
             {&traces.log, &traces.run_log, &traces.rows, &traces.events, &traces.tables, &traces.database})
            EXPECT_EQ(traced->find("[secure text, "), std::string::npos) << *traced;
        EXPECT_NE(traces.events.find(reasoning), std::string::npos) << traces.events;
        for (const auto* traced : {&traces.log, &traces.run_log})
            EXPECT_NE(traced->find("===== LLM DECISION RESPONSE (Claude) ====="), std::string::npos)
                << "the program's own lines are whole";
    }
}

// Two typings into the password field with a typing into the e-mail field
// between them: the field holds no text they make together, so only each
// piece is a secret, masked where it stands alone.
TEST_F(TypedSecretEcho, ATypingIntoAnotherFieldPartsTheTextsTyped) {
    const auto keep = std::to_string(number_titled("Keep me signed in"));
    replies = {typing("Password", "Kq7#z").dump(),
               typing("Email", "ann@example.test").dump(),
               typing("Password", "Lm2!pw").dump(),
               "CLICK:" + keep + " || typed Kq7#z and Lm2!pw, not Kq7#zLm2!pw",
               "MEMORY_SAVE: pieces Kq7#z, Lm2!pw",
               "COMPLETE || signed in",
               "Signed in."};
    const auto traces = run_and_gather("Sign in to sync", false);
    EXPECT_EQ(password_value(), "Lm2!pw") << "each typing sets the field";
    EXPECT_NE(traces.rows.find("typed [secure text, 5 chars] and [secure text, 6 chars], not Kq7#zLm2!pw"),
              std::string::npos)
        << traces.rows;
    EXPECT_NE(traces.tables.find("pieces [secure text, 5 chars], [secure text, 6 chars]"), std::string::npos)
        << traces.tables;
    for (const auto* traced :
         {&traces.log, &traces.run_log, &traces.rows, &traces.events, &traces.tables, &traces.database})
        EXPECT_EQ(traced->find(core::secure_text_mask(11)), std::string::npos) << *traced;
}

// The kinds of text typed into the password field (each as the texts typed
// one after another), and how a model writes such a text back: without the
// keys and spaces at its ends, its typed parts joined, its letters and digits
// regrouped with each separator, beside a letter of each script written
// without spaces (and after the marks that take such a script); each in line
// commands and JSON-escaped once in a JSON reply. After each whole run no
// spelling stands in any sink, the user data beside them stays byte for byte,
// and the model's own requests keep its words.
struct TypedKind {
    const char* name;
    std::vector<std::string> typed;
};

// The text as the field would hold it, typed whole: what a model writes first.
std::string held(const TypedKind& kind) {
    std::string joined;
    for (const auto& text : kind.typed) joined += text;
    return std::string(core::utf8::trim(joined));
}

// A number (digits, an IBAN's letters and digits) in groups of four with each
// separator, and without any; none for other text.
std::vector<std::string> regroupings(const std::string& text) {
    const auto letter_or_digit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string characters;
    std::ranges::copy_if(text, std::back_inserter(characters), letter_or_digit);
    const bool number = characters.size() >= 8 && std::ranges::any_of(characters, is_digit) &&
                        std::ranges::all_of(text, [&](char c) { return letter_or_digit(c) || c == ' '; });
    if (!number) return {};
    std::vector<std::string> out{characters};
    for (const std::string separator : {" ", "\u00A0", "-", ".", ",", "'"}) {
        std::string grouped;
        for (std::size_t at = 0; at < characters.size(); at += 4)
            grouped += (at ? separator : "") + characters.substr(at, 4);
        out.push_back(grouped);
    }
    return out;
}

// Letters of each script written without spaces before and after a text.
const std::pair<std::string, std::string> kBesideScripts[] = {
    {"密码是", "号"}, {"暗証番号は", "です"}, {"パスワード", "です"}, {"รหัสคือ", "ครับ"}, {"ລະຫັດ", "ແລ້ວ"},
    {"លេខ", "ទេ"},    {"နံပါတ်", "ပါ"},         {"ナンバー", "です"},   {"ｷｰ", "ﾃﾞｽ"},    {"ｶﾞ", "ﾃﾞｽ"},
    {"ﾍﾟ", "ﾃﾞｽ"},    {"カ\u3099", "カ"},     {"ハ\u309A", "カ"}};

std::vector<std::string> beside_scripts(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& [before, after] : kBesideScripts) out.push_back(before + text + after);
    return out;
}

const struct Transformation {
    const char* name;
    std::vector<std::string> (*spell)(const std::string& held);
} kTransformations[] = {
    {"keys and spaces dropped at the ends, parts joined",
     [](const std::string& text) { return std::vector{text}; }},
    {"regrouped with each separator", regroupings},
    {"beside each script", beside_scripts},
};

TEST_F(TypedSecretEcho, EveryWayAModelWritesATypedTextBack) {
    const std::string beside =
        "; mail hx4@example.com, order 5500-0000 of 2018-04-12 12:48, PIN4821, +49 30 1234567";
    const TypedKind kinds[] = {
        {"a password", {"Tq9#vKp2!x\n"}},
        {"a PIN", {"4821"}},
        {"a number", {"5500000000000004"}},
        {"a number in groups", {"5500 0000 0000 0004"}},
        {"an IBAN in groups", {"GB82 WEST 1234 5698 7654 32 "}},
        {"a password in two commands", {"Hx4!q", "Wr7$k\n"}},
        {"a PIN in four commands", {"4", "8", "2", "1"}},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        start_over();
        struct Spelled {
            const char* transformation;
            std::string text;
        };
        std::vector<Spelled> spellings;
        for (const auto& [name, spell] : kTransformations)
            for (auto& text : spell(held(kind))) spellings.push_back({name, std::move(text)});
        std::string written;
        for (const auto& spelled : spellings) written += (written.empty() ? "" : "; ") + spelled.text;
        replies.clear();
        for (const auto& text : kind.typed) replies.push_back(typing("Password", text).dump());
        const json click = {{"action_type", "ClickElement"},
                            {"app_name", "Quill"},
                            {"target_element", "Keep me signed in"},
                            {"reasoning", "signed in with " + written + beside}};
        const auto escaped = click.dump(-1, ' ', true);
        ASSERT_NE(escaped.find("\\u"), std::string::npos) << "the reply spells letters as escapes";
        for (const auto& reply : {escaped, "MEMORY_SAVE: signed in with " + written + beside,
                                  "COMPLETE || signed in with " + written, "Signed in with " + written + "."})
            replies.push_back(reply);
        const auto traces = run_and_gather("Sign in to sync", false);
        EXPECT_EQ(password_value(), kind.typed.back()) << "each typing sets the field";
        EXPECT_NE(traces.rows.find(beside), std::string::npos) << traces.rows;
        EXPECT_NE(traces.tables.find(beside), std::string::npos);
        for (const auto& [transformation, text] : spellings) {
            SCOPED_TRACE(::testing::Message() << transformation << ": " << text);
            const auto quoted = json(text).dump(-1, ' ', true);
            for (const auto& form : {text, quoted.substr(1, quoted.size() - 2)})
                for (const auto* traced : {&traces.log, &traces.run_log, &traces.rows, &traces.events,
                                           &traces.tables, &traces.database})
                    EXPECT_EQ(places_of(without(without(*traced, beside), "Sign in to sync"), form), 0u)
                        << *traced;
        }
        EXPECT_TRUE(std::ranges::any_of(traces.bodies, [&](const std::string& body) {
            return body.find(spellings.back().text) != std::string::npos;
        })) << "the model's later requests hold its reply as written";
    }
}

// A cut that falls inside a typed secret leaves none of it where the run logs,
// stores or sends: with the secret at every offset around each cut, no 8 bytes
// of it stand in the log, the run log, the rows, the events or the store,
// while the model's requests keep the words around it.
TEST_F(TypedSecretEcho, NoCutLeavesAPieceOfATypedSecret) {
    const std::string secret = "HsT4kP9wQ2xZ7mR3vB8n";
    const auto password = std::to_string(number_titled("Password"));
    const auto keep = std::to_string(number_titled("Keep me signed in"));
    const auto email = std::to_string(number_titled("Email"));
    // Typed, then the focus moved out of the password field: what is typed
    // later is no secret of its own.
    const std::vector<std::string> typed{typing("Password", secret).dump(), "CLICK:" + email + " || to the email"};
    const auto then = [&](std::vector<std::string> rest) {
        rest.insert(rest.begin(), typed.begin(), typed.end());
        return rest;
    };
    // The secret `at` bytes into a text of words, `before` bytes of which come
    // before the text in what is cut.
    const auto placed = [&](std::size_t at, std::size_t before) {
        return std::string(at - before, 'y') + secret + " tail of words";
    };
    const struct Cut {
        const char* name;
        std::size_t at;  // the byte the cut falls on, counted in the text cut
        std::function<std::vector<std::string>(const std::string& text)> replies;
        std::size_t before = 0;  // bytes the program writes before the model's text
        bool agent_mode = false;
    } cuts[] = {
        {"the history's result", 400,
         [&](const std::string& url) {
             return then({"URL:" + email + ":" + url + " || open the page", "COMPLETE || done", "Done."});
         },
         std::string_view("Navigating to ").size()},
        {"the echo limit", core::text_cut::kEchoBytes,
         [&](const std::string& reasoning) {
             return then({"CLICK:" + keep + " || " + reasoning + std::string(2'100, '-'), "COMPLETE || done",
                          "Done."});
         }},
        {"agent mode's MEMORY_SAVE label", 100,
         [&](const std::string& memory) {
             return std::vector<std::string>{"TYPE:" + password + ":" + secret + " || type it",
                                             "MEMORY_SAVE:" + memory + " || keep it", "COMPLETE || done",
                                             "COMPLETE: Done", "Done."};
         },
         0, true},
    };
    for (const auto& cut : cuts) {
        for (std::size_t at = std::max(cut.at, cut.before + secret.size() + 4) - secret.size() - 4;
             at <= cut.at + 4; ++at) {
            SCOPED_TRACE(::testing::Message() << cut.name << ", the secret at " << at);
            start_over();
            const std::string text = placed(at, cut.before);
            replies = cut.replies(text);
            const auto traces = run_and_gather("Sign in to sync", cut.agent_mode);
            ASSERT_TRUE(password_value().ends_with(secret));
            ASSERT_EQ(traces.log.find(core::secure_text_mask(text.size())), std::string::npos)
                << "the words around the secret are no secret";
            for (std::size_t from = 0; from + core::kPieceBytes <= secret.size(); ++from) {
                const auto piece = secret.substr(from, core::kPieceBytes);
                for (const auto* traced :
                     {&traces.log, &traces.run_log, &traces.rows, &traces.events, &traces.tables})
                    ASSERT_EQ(traced->find(piece), std::string::npos) << piece << " in:\n" << *traced;
            }
            // As far as the cut keeps them.
            const std::string words(std::min(at, cut.at) - cut.before, 'y');
            EXPECT_TRUE(std::ranges::any_of(traces.bodies, [&](const auto& body) {
                return body.find(words) != std::string::npos;
            })) << "the model's requests keep the words before the secret";
        }
    }
}

// A model service that refuses a request may quote the secret in its error
// body, JSON-escaped, with the echo's cut falling inside the escape: the
// secret's beginning before the escape is no more left in the run's error, its
// events or the log than one before a cut marker is.
TEST_F(TypedSecretEcho, AnErrorBodyCutInsideAnEscapeLeavesNoPiece) {
    const struct {
        std::string secret, escaped;
    } secrets[] = {{"Pw-escape\"tail-99", R"(Pw-escape\"tail-99)"},
                   {"Pass-word-\xc3\xb6-geheim", R"(Pass-word-\u00f6-geheim)"}};
    const std::string opening = R"({"error":{"type":"invalid_request_error","message":"bad value )";
    for (const auto& [secret, escaped] : secrets) {
        const std::size_t escape = escaped.find('\\');
        const std::size_t escape_bytes = escaped[escape + 1] == 'u' ? 6 : 2;
        for (std::size_t inside = 1; inside < escape_bytes; ++inside) {
            SCOPED_TRACE(::testing::Message() << secret << ", cut " << inside << " bytes into the escape");
            start_over();
            // The echo keeps the body's first kEchoBytes bytes: `inside` bytes of the escape.
            const std::string body = opening +
                                     std::string(core::text_cut::kEchoBytes - opening.size() - escape - inside, 'y') +
                                     escaped + R"( refused"}})";
            std::atomic<int> asked = 0;
            server.on("POST", "/v1/messages", [&](const RecordedRequest&) {
                return asked++ == 0 ? test_support::MockResponse::json(200, test_support::claude_reply(typing("Password", secret).dump()))
                                       : test_support::MockResponse::json(400, body);
            });
            const auto traces = run_and_gather("Sign in to sync", false, true);
            ASSERT_TRUE(password_value().ends_with(secret));
            ASSERT_NE(traces.error.find(" bytes in all]"), std::string::npos) << "the error is kept:\n" << traces.error;
            for (const auto& spelled : {secret, escaped})
                for (std::size_t from = 0; from + core::kPieceBytes <= escape; ++from) {
                    const auto piece = spelled.substr(from, core::kPieceBytes);
                    for (const auto* traced :
                         {&traces.error, &traces.log, &traces.run_log, &traces.rows, &traces.events, &traces.tables})
                        EXPECT_EQ(traced->find(piece), std::string::npos) << piece << " in:\n" << *traced;
                }
        }
    }
}

// Requests a stop once the model's reply has arrived (its token count is
// logged before it is parsed), so the stop falls into the work on the reply.
class StopOnReply : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit StopOnReply(std::stop_source stop) : stop_(std::move(stop)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (std::string_view(msg.payload.data(), msg.payload.size()).starts_with("TOKENS - Step: DECISION_STEP"))
            stop_.request_stop();
    }
    void flush_() override {}

private:
    std::stop_source stop_;
};

// A reply typing 32,000 pairs into the password field, with a stop arriving
// as it is worked on: the run ends without another request, nothing is typed or
// saved, and no pair's text is shown while the stop cut the masking short.
TEST_F(TypedSecretEcho, AStopDuringALongSecureListEndsTheRun) {
    const auto password = std::to_string(number_titled("Password"));
    std::string list = "TYPE:";
    for (int i = 0; i < 32'000; ++i) list += (i ? ":::" : "") + password + ":Pw-" + std::to_string(100'000 + i);
    replies = {list + " || sign in"};
    const auto stopper = std::make_shared<StopOnReply>(run.stop);
    core::add_log_sink(stopper);
    const Traces traces = run_and_gather("Sign in to sync", true);
    core::remove_log_sink(stopper);

    EXPECT_EQ(traces.bodies.size(), 1u) << "no request after the stop";
    const auto size = std::to_string(replies[0].size());
    EXPECT_NE(traces.log.find("Response (" + size + " chars): [text withheld, " + size + " bytes]"), std::string::npos)
        << "the masking saw the stop";
    EXPECT_EQ(run_row().status, "stopped");
    EXPECT_EQ(password_value(), "hunter2-secret") << "nothing typed";
    EXPECT_EQ(engine::memory_manager::get_entry_count(), 0u) << "nothing saved";
    for (const std::string secret : {"Pw-100000", "Pw-115000", "Pw-131999"}) {
        EXPECT_EQ(traces.log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(traces.run_log.find(secret), std::string::npos) << secret;
        EXPECT_EQ(traces.rows.find(secret), std::string::npos) << secret;
        EXPECT_EQ(traces.events.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
