#pragma once
// The script runner of the tests: records every script text with its argument
// list and answers from a queue of replies, then with the default reply.
//
//   test_support::ScriptRecorder scripts;
//   test_support::ScopedScriptRunner installed(&scripts);
//   scripts.replies.push_back(core::fail("Microsoft Excel got an error"));

#include <deque>
#include <string>
#include <vector>

#include "platform/script/script.hpp"

namespace test_support {

class ScriptRecorder final : public platform::script::ScriptRunner {
public:
    struct Call {
        std::string script;
        std::vector<std::string> arguments;
    };

    core::Result<std::string> run(std::string_view script, std::span<const std::string> arguments) override;

    std::vector<Call> calls;
    // Answered front first; once empty, every script gets `reply`.
    std::deque<core::Result<std::string>> replies;
    core::Result<std::string> reply = std::string("success");
};

}  // namespace test_support
