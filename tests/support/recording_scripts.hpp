#pragma once
// A script runner that records the scripts it is asked to run, with their
// arguments, and answers each with the reply the test set.
//
//   test_support::RecordingScripts scripts;
//   test_support::ScopedScriptRunner installed(&scripts);
//   scripts.reply = core::fail("Microsoft Word got an error");

#include <string>
#include <vector>

#include "platform/script/script.hpp"

namespace test_support {

class RecordingScripts final : public platform::script::ScriptRunner {
public:
    core::Result<std::string> run(std::string_view script, std::span<const std::string> arguments) override {
        scripts.emplace_back(script);
        last_arguments.assign(arguments.begin(), arguments.end());
        return reply;
    }
    std::vector<std::string> scripts;
    std::vector<std::string> last_arguments;
    core::Result<std::string> reply = std::string("success");
};

}  // namespace test_support
