#pragma once
// The body of a successful Claude messages reply with one text block and small
// token counts (10 in, 2 out), for loopback mocks.

#include <nlohmann/json.hpp>
#include <string>

namespace test_support {

inline std::string claude_reply(const std::string& text) {
    return nlohmann::json{{"id", "msg_1"},
                          {"content", {{{"type", "text"}, {"text", text}}}},
                          {"usage", {{"input_tokens", 10}, {"output_tokens", 2}}}}
        .dump();
}

}  // namespace test_support
