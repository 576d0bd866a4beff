/*
 * Installs a shell script named claude in a temporary folder and puts that folder first on PATH
 * through a ScopedEnv for the object's life. Each run of the script writes its arguments,
 * NUL-separated, to the argv file. It then replays the fixture named by an environment variable
 * that play() sets, and arguments() splits that file back into strings.
 */
#include "support/fake_coding_agent.hpp"

#include <cstdlib>

namespace test_support {
namespace {

constexpr const char* kScript = R"(#!/bin/sh
printf '%s\0' "$@" > "$VESTREL_FAKE_CLAUDE_ARGV"
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    stderr:*) printf '%s\n' "${line#stderr:}" >&2 ;;
    sleep:*) sleep "${line#sleep:}" ;;
    unterminated:*) head -c "${line#unterminated:}" /dev/zero | tr '\0' x ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$VESTREL_FAKE_CLAUDE_FIXTURE"
exit "${VESTREL_FAKE_CLAUDE_EXIT:-0}"
)";

std::string path_with(const std::filesystem::path& folder) {
    const char* path = std::getenv("PATH");
    // Falls back to the usual system folders when PATH is unset.
    return folder.string() + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace

FakeCodingAgent::FakeCodingAgent()
    : env_{{"PATH", path_with(folder_.path())}, {"VESTREL_FAKE_CLAUDE_ARGV", (folder_ / "argv").string()}} {
    const auto script = folder_.write("claude", kScript);
    // owner_all gives the owner read, write and execute, which the script needs to be run.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

void FakeCodingAgent::play(const std::filesystem::path& fixture, int exit_code) {
    env_.set("VESTREL_FAKE_CLAUDE_FIXTURE", fixture.string());
    env_.set("VESTREL_FAKE_CLAUDE_EXIT", std::to_string(exit_code));
}

std::vector<std::string> FakeCodingAgent::arguments() const {
    const std::string written = read_file(folder_ / "argv");
    std::vector<std::string> arguments;
    std::size_t start = 0;
    // Each argument ends at a NUL, and the next starts just after it.
    for (std::size_t end; (end = written.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(written.substr(start, end - start));
    return arguments;
}

}  // namespace test_support
