#include "bootstrap/fix_path_env.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "core/child_process.hpp"
#include "core/debug_text.hpp"
#include "core/utf8.hpp"

extern char** environ;

namespace bootstrap::fix_path_env {
namespace {

constexpr const char* kShellCommand =
    "echo -n \"_SHELL_ENV_DELIMITER_\"; env -0; echo -n \"_SHELL_ENV_DELIMITER_\"; exit";

constexpr char kEscape = '\x1b';

bool in_range(char c, unsigned char low, unsigned char high) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

// Skips the escape sequence starting at `i` (which holds ESC) and returns the
// index after it. A malformed sequence ends before the offending byte; strings
// (OSC, DCS, ...) end at BEL, at ESC \ or before a NUL, so a sequence never
// swallows the NUL that ends an entry.
std::size_t skip_escape(std::string_view text, std::size_t i) {
    std::size_t n = text.size();
    if (i + 1 >= n) return n;
    char kind = text[i + 1];
    std::size_t j = i + 2;
    if (kind == '[') {
        while (j < n && in_range(text[j], 0x20, 0x3f)) ++j;
        return j < n && in_range(text[j], 0x40, 0x7e) ? j + 1 : j;  // the final byte
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        while (j < n && text[j] != '\a' && text[j] != '\0' && text[j] != kEscape) ++j;
        if (j < n && text[j] == '\a') return j + 1;
        if (j + 1 < n && text[j] == kEscape && text[j + 1] == '\\') return j + 2;
        return j;
    }
    // Two-byte and intermediate-byte escapes: ESC (0x20-0x2F)* final.
    j = i + 1;
    while (j < n && in_range(text[j], 0x20, 0x2f)) ++j;
    return j < n && in_range(text[j], 0x30, 0x7e) ? j + 1 : j;
}

// What the login shell left: its output up to the closing delimiter, and how it ended.
struct ShellRun {
    std::string stdout_text;
    std::string stderr_text;
    std::optional<core::process::ExitStatus> status;  // none when it ran out of time
};

bool holds_closing_delimiter(std::string_view output) {
    const auto first = output.find(kDelimiter);
    return first != std::string_view::npos && output.find(kDelimiter, first + kDelimiter.size()) != std::string_view::npos;
}

using SteadyTime = std::chrono::steady_clock::time_point;

std::chrono::milliseconds left_until(SteadyTime deadline) {
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
}

// Reads the shell's output until the closing delimiter has arrived, the shell has
// ended, or the time is up. A job the profile left in the background may keep
// the pipes open for as long as it lives: reading stops without waiting for it.
// Only the shell itself is ended on the time limit; what the profile started
// (an agent, a daemon) is the user's and keeps running.
core::Result<ShellRun> run_login_shell(std::chrono::milliseconds time_limit) {
    auto env = std::vector<std::string>();
    for (char** e = environ; e && *e; ++e)
        if (!std::string_view(*e).starts_with("DISABLE_AUTO_UPDATE=")) env.emplace_back(*e);
    env.emplace_back("DISABLE_AUTO_UPDATE=true");
    auto child = TRY(core::process::Child::spawn({default_shell(), "-ilc", kShellCommand},
                                                 {.environment = std::move(env)}));
    core::UniqueFd out = child->take_stdout(), err = child->take_stderr();
    const SteadyTime deadline = std::chrono::steady_clock::now() + time_limit;
    ShellRun run;
    std::array<char, 65536> buffer;
    // Takes what is there, waiting at most `wait_ms`; an ended pipe is closed.
    // True when something was read.
    const auto read_ready = [&](int wait_ms) {
        std::array<pollfd, 2> fds{{{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), wait_ms) <= 0) return false;
        bool got_any = false;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            auto& fd = i == 0 ? out : err;
            const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
            if (got > 0) {
                (i == 0 ? run.stdout_text : run.stderr_text).append(buffer.data(), static_cast<std::size_t>(got));
                got_any = true;
            } else if (got == 0 || errno != EINTR) {
                fd.reset();
            }
        }
        return got_any;
    };
    const auto complete = [&] { return (!out && !err) || holds_closing_delimiter(run.stdout_text); };
    while (!complete() && left_until(deadline).count() > 0) {
        if (child->wait(std::chrono::milliseconds(0))) {
            // What the shell wrote before it ended; a background job may write on.
            while (!complete() && read_ready(0)) {
            }
            break;
        }
        read_ready(static_cast<int>(std::min<long long>(left_until(deadline).count(), 100)));
    }
    // A profile may still print after the delimiter (a prompt hook, a title):
    // drain until the shell itself ends, so it never writes into a closed pipe.
    while ((out || err) && !child->wait(std::chrono::milliseconds(0)) && left_until(deadline).count() > 0)
        read_ready(static_cast<int>(std::min<long long>(left_until(deadline).count(), 100)));
    out.reset();
    err.reset();
    if (auto ended = child->wait(left_until(deadline))) {
        run.status = TRY(std::move(*ended));
        return run;
    }
    // The shell alone, not its process group; it is not reaped yet, so its id is still its own.
    ::kill(child->pid(), SIGKILL);
    (void)child->wait(std::nullopt);
    return run;
}

std::string strip_escape_sequences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == kEscape) {
            i = skip_escape(text, i);
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace

std::string Error::debug_text() const {
    const char* name = kind_ == Kind::Shell           ? "Shell"
                       : kind_ == Kind::InvalidOutput ? "InvalidOutput"
                       : kind_ == Kind::TimedOut      ? "TimedOut"
                                                      : "EchoFailed";
    return fmt::format("{}({})", name, core::debug_text::quoted(value_));
}

std::string default_shell() {
    if (const char* shell = std::getenv("SHELL"); shell && *shell && core::utf8::is_valid(shell))
        return shell;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return entry->pw_shell;
    std::error_code ec;
    if (std::filesystem::exists("/bin/zsh", ec)) return "/bin/zsh";
    return "/bin/sh";
}

std::expected<std::vector<std::pair<std::string, std::string>>, Error> parse_env_output(
    std::string_view output) {
    std::string text = core::utf8::decode_lossy(output);
    std::string_view view = text;
    auto first = view.find(kDelimiter);
    if (first == std::string_view::npos) return std::unexpected(Error(Error::Kind::InvalidOutput, text));
    view.remove_prefix(first + kDelimiter.size());
    view = view.substr(0, view.find(kDelimiter));

    std::string cleaned = core::utf8::decode_lossy(strip_escape_sequences(view));
    std::vector<std::pair<std::string, std::string>> vars;
    std::string_view rest = cleaned;
    while (!rest.empty()) {
        auto end = rest.find('\0');
        std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        vars.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
    return vars;
}

std::expected<Imported, Error> fix_all_vars(std::chrono::milliseconds time_limit) {
    auto ran = run_login_shell(time_limit);
    if (!ran) return std::unexpected(Error(Error::Kind::Shell, ran.error()));
    Imported imported;
    if (!ran->status) {
        if (!holds_closing_delimiter(ran->stdout_text))
            return std::unexpected(
                Error(Error::Kind::TimedOut,
                      fmt::format("the shell did not answer within {} ms", time_limit.count())));
        imported.warning = fmt::format(
            "the shell did not end within {} ms after printing it (an EXIT trap or a logout file still "
            "running) and was ended",
            time_limit.count());
    } else if (ran->status->exit_code != 0) {
        return std::unexpected(Error(Error::Kind::EchoFailed, core::utf8::decode_lossy(ran->stderr_text)));
    }
    auto vars = parse_env_output(ran->stdout_text);
    if (!vars) return std::unexpected(vars.error());
    for (const auto& [name, value] : *vars) ::setenv(name.c_str(), value.c_str(), 1);
    return imported;
}

}  // namespace bootstrap::fix_path_env
