#pragma once
// A stand-in for the command-line coding agent, installed as `claude` first on
// PATH for one scope. Each call writes its argument vector to a file, plays a
// fixture of output lines and exits with the chosen code. Fixture lines go to
// standard output as written, except the directives:
//   stderr:TEXT        TEXT on standard error
//   sleep:SECONDS      a pause
//   unterminated:N     N bytes of "x" with no line end
//
//   test_support::FakeCodingAgent agent;
//   agent.play(fixture_path, /*exit_code=*/0);
//   ... run "claude -p 'hi'" ...
//   agent.arguments();  // {"--print", ..., "-p", "hi"}

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace test_support {

class FakeCodingAgent {
public:
    FakeCodingAgent();

    // The fixture and exit code of the following calls.
    void play(const std::filesystem::path& fixture, int exit_code = 0);
    // The arguments of the latest call (without the program name).
    std::vector<std::string> arguments() const;
    std::filesystem::path program() const { return folder_ / "claude"; }

private:
    TempDir folder_;
    ScopedEnv env_;
};

}  // namespace test_support
