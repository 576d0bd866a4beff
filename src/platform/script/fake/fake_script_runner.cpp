/*
 * Records each script, keeps only the latest call's arguments, and answers every call with the
 * reply the test set beforehand.
 */
#include "platform/script/fake/fake_script_runner.hpp"

namespace platform::script {

core::Result<std::string> FakeScriptRunner::run(std::string_view script, std::span<const std::string> arguments) {
    scripts.emplace_back(script);
    last_arguments.assign(arguments.begin(), arguments.end());
    return reply;
}

}  // namespace platform::script
