#pragma once
// Imports the login shell's environment into this process, so that programs
// started for the user (command-line tools, coding agents) see the PATH and the
// variables their profile sets. Runs once at start, before any thread exists.
//
// The shell prints its environment between two delimiters with `env -0`; the
// entries are split at NUL bytes, so a value holding a line feed stays one value
// and cannot smuggle in further variables.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace bootstrap::fix_path_env {

inline constexpr std::string_view kDelimiter = "_SHELL_ENV_DELIMITER_";
inline constexpr std::chrono::seconds kShellTimeLimit{10};

class Error {
public:
    enum class Kind {
        Shell,          // the shell could not be started or waited for
        InvalidOutput,  // its output holds no delimiter
        EchoFailed,     // it exited with a failure status
        TimedOut,       // it did not end within the time limit: start with what we inherited
    };

    Error(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}

    Kind kind() const { return kind_; }
    // The system error, the whole output or the shell's standard error.
    const std::string& value() const { return value_; }
    // The variant name with its value quoted: EchoFailed("bad profile\n").
    std::string debug_text() const;

private:
    Kind kind_;
    std::string value_;
};

// $SHELL, else the user's login shell from the password database, else /bin/zsh
// when present, else /bin/sh.
std::string default_shell();

// An import that went through.
struct Imported {
    // Set when the shell printed its whole environment but did not end within
    // the time limit (an EXIT trap, a slow logout file): the variables are set
    // all the same, the shell was ended, and this says so.
    std::optional<std::string> warning;
};

// Runs the login shell and sets every variable it prints in this process.
// Reading stops at the closing delimiter, so a job the profile leaves in the
// background holding the output does not hold up the start; on the time limit
// only the shell is ended, never what its profile started, and what it printed
// counts when it printed it whole (else TimedOut).
std::expected<Imported, Error> fix_all_vars(std::chrono::milliseconds time_limit = kShellTimeLimit);

// The variables in the shell's output (exposed for tests): the text between the
// first two delimiters, escape sequences removed, split into NUL-ended entries of
// name=value; entries without "=" or with an empty name are left out.
std::expected<std::vector<std::pair<std::string, std::string>>, Error> parse_env_output(
    std::string_view output);

}  // namespace bootstrap::fix_path_env
