// Every reader of outside JSON refuses a value nested tens of thousands deep
// with the depth error, before any copy of the value could run the stack out.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "auth/openai_codex_oauth/account_id.hpp"
#include "auth/openai_codex_oauth/token_response.hpp"
#include "commands/payload.hpp"
#include "configuration/settings.hpp"
#include "core/base64url.hpp"
#include "core/json_parse.hpp"
#include "engine/action_parsing/excel_commands.hpp"
#include "engine/llm_providers/chat_completion_reply.hpp"
#include "engine/llm_providers/claude_reply.hpp"
#include "engine/llm_providers/gemini_reply.hpp"
#include "engine/llm_providers/proxy_reply.hpp"
#include "engine/types/agent_action.hpp"

namespace {

// Turns a Result into one comparable string: the refusal text when the reader refused, or the
// "<accepted>" marker when it let the value through. Every entry point then compares on the same
// type, and an accepted value fails the equality with a readable message.
template <typename T>
std::string error_of(const core::Result<T>& result) {
    return result ? "<accepted>" : result.error();
}

// One reader of outside JSON, as the test drives it: a name for the failure message, a function
// that feeds it the text, and the text the reader puts before the shared depth error.
struct EntryPoint {
    const char* name;
    std::function<std::string(const std::string& text)> read;
    // Empty when the reader passes the depth error on unchanged.
    std::string refusal_prefix;
};

TEST(OutsideJson, DeepNestingIsRefusedAtEveryEntryPoint) {
    namespace providers = engine::llm_providers;
    namespace oauth = auth::openai_codex_oauth;
    // 30000 opening brackets and 30000 closing ones inside an object. The text is well-formed
    // JSON, so depth is the only reason any reader can have to refuse it.
    const std::string deep = R"({"a": )" + std::string(30000, '[') + std::string(30000, ']') + "}";
    const EntryPoint entry_points[] = {
        {"command arguments", [](const std::string& t) { return error_of(commands::Payload::parse(t)); }, ""},
        {"settings record",
         [](const std::string& t) { return error_of(configuration::settings::settings_from_json_text(t)); },
         ""},
        {"Claude reply", [](const std::string& t) { return error_of(providers::claude::parse_response(t)); }, ""},
        {"chat-completions reply",
         [](const std::string& t) { return error_of(providers::chat_completions::parse_response(t, true)); }, ""},
        {"Gemini reply", [](const std::string& t) { return error_of(providers::gemini::parse_response(t)); }, ""},
        {"proxy reply", [](const std::string& t) { return error_of(providers::proxy::parse_response(t)); }, ""},
        {"sign-in token answer", [](const std::string& t) { return error_of(oauth::parse_token_response(t)); },
         ""},
        {"access token claims",
         [](const std::string& t) {
             // This reader takes a whole token, not JSON text. The deep text is base64url-encoded
             // as the middle segment, between fixed first and last segments, so the depth check
             // meets it as the decoded payload.
             return error_of(oauth::account_id_from_token("e30." + core::base64url::encode(t) + ".c2ln"));
         },
         "ChatGPT access token payload was not JSON: "},
        {"decided action",
         [](const std::string& t) { return error_of(engine::types::agent_action_from_json_text(t)); }, ""},
        {"spreadsheet cell data",
         [](const std::string& t) {
             // This reader parses a command string, so the deep text follows the EXCEL_TYPE:
             // prefix it looks for.
             return error_of(engine::action_parsing::parse_excel_type_command("EXCEL_TYPE:" + t, "r"));
         },
         "Failed to parse JSON cell data: "},
    };
    for (const auto& entry : entry_points) {
        // The expected answer is the entry's own prefix followed by too_deep_text(). The entry's
        // name is streamed so that a failure says which reader accepted the value or refused it
        // for another reason.
        EXPECT_EQ(entry.read(deep), entry.refusal_prefix + core::json_parse::too_deep_text()) << entry.name;
    }
}

}  // namespace
