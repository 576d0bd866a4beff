// What the page and a paired client receive once a secret has been typed: the
// secret masked in the words of the model or from outside, and nothing else
// changed. Keys, times, ids and statuses are the program's own; a mask is never
// masked again; a secret of one or two characters only within its own step; a
// piece of a secret only where a cut may have left it.

#include "engine/remote_bridge/bridge_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/events.hpp"
#include "core/typed_secrets.hpp"
#include "engine/remote_bridge/bridge_messages.hpp"

namespace {

using json = nlohmann::json;
namespace bridge = engine::remote_bridge;

// One scenario: the secret typed, whether the payload is written after a step boundary, the
// payload emitted, and the single form both paths must deliver.
struct Case {
    const char* name;
    std::string secret;
    bool later_step;  // the payload is written in a step after the typing
    // Sent unchanged on both paths; `shown` is the form expected after masking.
    json payload;
    json shown;
};

// Lets gtest name a failing parameter by its scenario text instead of dumping the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SecretInProgramFields : public ::testing::TestWithParam<Case> {
protected:
    // Remembered secrets outlive a test, so they are cleared here and again at the start of each
    // run, so that no case masks with another case's secret.
    void TearDown() override { core::typed_secrets::forget_all(); }
};

// Each case makes the same trip twice: once through an app event a listener keeps, once through a
// bridge client, and both must show `shown` exactly. The whole payload is compared, so a masked
// key, id or count fails the case as surely as an unmasked secret. A mask reads "[secure text, N
// chars]", with N the length of the written match. For example, the Enter-typed password of 14
// characters is written without its newline, so it gets N = 13.
TEST_P(SecretInProgramFields, OnlyOutsideWordsAreMasked) {
    const auto& c = GetParam();
    core::typed_secrets::forget_all();
    // remember takes a list of typed texts; each case types exactly one.
    const std::vector<std::string> typed{c.secret};
    core::typed_secrets::remember(typed);
    // After begin_step the secret counts as typed in an earlier step. A one-character secret is
    // then left alone, as in "Step 1 of 3: element 1", while a three-digit code is still masked.
    if (c.later_step) core::typed_secrets::begin_step();

    // First path: whatever is emitted reaches any listener already masked; the lambda keeps only
    // the last payload, and exactly one event is emitted.
    core::AppHandle events;
    json on_the_page;
    events.listen_any([&](const std::string&, const json& payload) { on_the_page = payload; });
    // The event names differ between the two paths ("automation_step" here, "status_update"
    // below), and the masking expected is the same.
    events.emit("automation_step", c.payload);
    EXPECT_EQ(on_the_page, c.shown);

    // Second path: a client subscribed before the broadcast receives the event as serialized text.
    bridge::BridgeState state;
    auto client = state.subscribe();
    state.broadcast_event(bridge::BridgeEvent::make("status_update", c.payload));
    // next() yields an optional string; the ASSERT stops the test before an empty one is
    // dereferenced, and only the "payload" member of the parsed message is compared.
    const auto sent = client->next();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(json::parse(*sent).at("payload"), c.shown);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fields, SecretInProgramFields, ::testing::Values(
    Case{"a PIN beside a timestamp and an id", "2026", false,
         {{"message", "PIN 2026 entered"}, {"timestamp", "2026-12-15T10:00:00Z"}, {"automation_id", "2026"}},
         {{"message", "PIN [secure text, 4 chars] entered"}, {"timestamp", "2026-12-15T10:00:00Z"},
          {"automation_id", "2026"}}},
    Case{"a secret spelled as a key", "status", false,
         {{"status", "executing"}, {"explanation", "the status is fine"}},
         {{"status", "executing"}, {"explanation", "the [secure text, 6 chars] is fine"}}},
    Case{"a secret spelled as a key of a number", "progress", false,
         {{"isPlaying", false}, {"progress", 100}, {"statusMessage", "progress made"}},
         {{"isPlaying", false}, {"progress", 100}, {"statusMessage", "[secure text, 8 chars] made"}}},
    Case{"a secret spelled as a status value", "completed", false,
         {{"status", "completed"}, {"summary", "completed it"}},
         {{"status", "completed"}, {"summary", "[secure text, 9 chars] it"}}},
    Case{"one character beside its own mask", "1", false,
         {{"explanation", "typed [secure text, 1 chars] into 1"}},
         {{"explanation", "typed [secure text, 1 chars] into [secure text, 1 chars]"}}},
    Case{"one character after its step", "1", true,
         {{"explanation", "Step 1 of 3: element 1"}},
         {{"explanation", "Step 1 of 3: element 1"}}},
    Case{"a three-digit code after its step", "417", true,
         {{"reasoning", "the code 417 again, not 4170"}},
         {{"reasoning", "the code [secure text, 3 chars] again, not 4170"}}},
    Case{"pieces a cut left beside its markers", "HsT4kP9wQ2xZ7mR3vB8n", false,
         {{"explanation", "typed HsT4kP9wQ2... [900 bytes in all]"}, {"message", "...Q2xZ7mR3vB8n and so on"}},
         {{"explanation", "typed [secure text, 10 chars]... [900 bytes in all]"},
          {"message", "...[secure text, 12 chars] and so on"}}},
    Case{"the user's words that share a password's first bytes", "johnsmith!2024", false,
         {{"message", "Logged in as johnsmith"}, {"email", "johnsmith@example.com"}, {"path", "/home/johnsmith"}},
         {{"message", "Logged in as johnsmith"}, {"email", "johnsmith@example.com"}, {"path", "/home/johnsmith"}}},
    Case{"a secret of digits in a cloud run's extracted data", "850453713335", false,
         {{"extracted_data", {{"pin", 850453713335}, {"pins", {1, 850453713335}}, {"count", 3}}},
          {"duration_seconds", 850453713335}},
         {{"extracted_data", {{"pin", "[secure text, 12 chars]"}, {"pins", {1, "[secure text, 12 chars]"}}, {"count", 3}}},
          {"duration_seconds", 850453713335}}},
    Case{"a word of a secret no cut touches", "password123", false,
         {{"explanation", "typed the password into the field"}},
         {{"explanation", "typed the password into the field"}}},
    Case{"a password typed with Enter, written without it", "Pw-enter-8812\n", true,
         {{"message", "signed in with Pw-enter-8812 as Pw-enter@example.com"}},
         {{"message", "signed in with [secure text, 13 chars] as Pw-enter@example.com"}}},
    Case{"a PIN against Han letters beside a time holding its digits", "4821", true,
         {{"message", "密码是4821, PIN4821"}, {"timestamp", "2026-12-15T18:42:10Z"}},
         {{"message", "密码是[secure text, 4 chars], PIN4821"}, {"timestamp", "2026-12-15T18:42:10Z"}}},
    Case{"a card number in groups beside the program's numbers", "4111111111111111", false,
         {{"message", "card 4111 1111 1111 1111"}, {"automation_id", "4111-1111-1111-1111"},
          {"duration_seconds", 4111111111111111}},
         {{"message", "card [secure text, 16 chars]"}, {"automation_id", "4111-1111-1111-1111"},
          {"duration_seconds", 4111111111111111}}},
    Case{"Enter typed alone: the line breaks stay", "\n", false,
         {{"explanation", "line one\nline two"}, {"message", "=====\nLLM\nDECISION"}},
         {{"explanation", "line one\nline two"}, {"message", "=====\nLLM\nDECISION"}}},
    Case{"a space typed alone: the spaces stay", " ", false,
         {{"message", "===== LLM DECISION RESPONSE ====="}}, {{"message", "===== LLM DECISION RESPONSE ====="}}},
    Case{"a password typed with a space, written without it", "Pw-space-3318 ", true,
         {{"message", "signed in with Pw-space-3318."}}, {{"message", "signed in with [secure text, 13 chars]."}}},
    Case{"an IBAN typed in groups, written with dots beside a phone number", "DE89 3704 0044 0532 0130 00", true,
         {{"message", "IBAN DE89.3704.0044.0532.0130.00, phone +49 30 1234567"}},
         {{"message", "IBAN [secure text, 22 chars], phone +49 30 1234567"}}},
    Case{"a PIN after prolonged sound marks", "4821", true,
         {{"message", "ナンバー4821, ｷｰ4821, PIN4821"}},
         {{"message", "ナンバー[secure text, 4 chars], ｷｰ[secure text, 4 chars], PIN4821"}}},
    Case{"a PIN as a mask's count", "4821", false,
         {{"explanation", "[secure text, 4821 chars] beside [4821 chars]"}},
         {{"explanation", "[secure text, [secure text, 4 chars] chars] beside [4821 chars]"}}}));
// clang-format on

}  // namespace
