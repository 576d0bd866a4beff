#pragma once
// The script runner for tests: records every script and its arguments and
// answers with the reply the test set. Tests install it with
// test_support::ScopedScriptRunner.

#include <string>
#include <vector>

#include "platform/script/script.hpp"

namespace platform::script {

class FakeScriptRunner final : public ScriptRunner {
public:
    core::Result<std::string> run(std::string_view script, std::span<const std::string> arguments) override;

    std::vector<std::string> scripts;
    std::vector<std::string> last_arguments;
    core::Result<std::string> reply = std::string("success");
};

}  // namespace platform::script
