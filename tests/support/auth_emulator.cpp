#include "support/auth_emulator.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "net/http_client.hpp"
#include "support/test_paths.hpp"

namespace test_support {
namespace {

// A cold start measured about 4 s; the runner itself gives the emulator a
// minute on a loaded machine, retries on fresh ports included.
constexpr int kStartLimitMs = 90'000;
// How long the destructor waits, after closing the child's stdin, before it sends SIGKILL.
constexpr auto kStopLimit = std::chrono::seconds(10);

// The first line the child writes, or empty at the limit or its exit.
std::string first_line(int fd) {
    std::string line;
    // One deadline for the whole line, so the repeated polls share the 90 s rather than each
    // getting the full limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    pollfd waiting{fd, POLLIN, 0};
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // poll gives 0 on timeout and a negative value on error; both end the wait with an empty
        // line.
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return {};
        char c = 0;
        // One byte per read, so nothing past the newline is taken from the pipe; a read of 0 means
        // the child closed its output.
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

bool exited_within(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG this returns 0 while the child still runs, and reaps it once it has exited.
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        // Checks every 50 ms, about 200 times over the 10 s limit.
        usleep(50'000);
    }
    return false;
}

}  // namespace

AuthEmulator::AuthEmulator() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        error_ = "pipe failed";
        return;
    }
    // The path is built before fork, so the child only hands its c_str to exec.
    const std::string script = (suite_dir("auth_emulator") / "run.mjs").string();
    pid_ = fork();
    if (pid_ == 0) {
        // The runner stops the emulator when its stdin ends or this process dies.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The child reads from `in` and writes to `out`; all four original ends are closed, so the
        // child holds no copy of in[1] that would keep its own stdin from ending.
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit skips the parent's atexit handlers and stream
        // flushing in the child.
        _exit(127);
    }
    close(in[0]);
    // Closing out[1] here lets a read see end of file once the child exits; stdin_ is kept even
    // when fork failed, so the destructor closes it.
    close(out[1]);
    stdin_ = in[1];
    if (pid_ < 0) {
        close(out[0]);
        error_ = "fork failed";
        return;
    }
    const std::string line = first_line(out[0]);
    close(out[0]);
    // With exceptions off, bad or empty text parses to a discarded value, which is not an object,
    // so it takes the error branch.
    const auto ready = nlohmann::json::parse(line, nullptr, false);
    if (!ready.is_object() || !ready.contains("url")) {
        error_ = "The auth emulator did not start (see its output above): " + line;
        return;
    }
    // url_ is set only here, so ok() turns true only after a ready record with "url".
    url_ = ready["url"].get<std::string>();
    project_id_ = ready["projectId"].get<std::string>();
    service_url_ = ready["serviceUrl"].get<std::string>();
    environment_ = ready["environment"].get<std::map<std::string, std::string>>();
}

AuthEmulator::~AuthEmulator() {
    if (stdin_ >= 0) close(stdin_);
    // pid_ stays -1 when the pipe or fork failed, and there is no child to wait for.
    if (pid_ <= 0) return;
    if (!exited_within(pid_, kStopLimit)) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so this blocking wait reaps the child.
        waitpid(pid_, nullptr, 0);
    }
}

bool AuthEmulator::wipe_accounts() const {
    const auto response = net::http::send(
        {.method = "DELETE", .url = url_ + "/emulator/v1/projects/" + project_id_ + "/accounts", .timeout = std::chrono::seconds(5)});
    return response && response->ok();
}

nlohmann::json AuthEmulator::oob_codes() const {
    const auto response = net::http::send(
        {.method = "GET", .url = url_ + "/emulator/v1/projects/" + project_id_ + "/oobCodes", .timeout = std::chrono::seconds(5)});
    // A failed request gives the same empty array as no mails.
    if (!response || !response->ok()) return nlohmann::json::array();
    const auto body = nlohmann::json::parse(response->body, nullptr, false);
    return body.is_object() && body.contains("oobCodes") ? body["oobCodes"] : nlohmann::json::array();
}

nlohmann::json AuthEmulator::call(const std::string& method, const nlohmann::json& body) const {
    // For method "accounts:signUp" the URL becomes url_ +
    // "/identitytoolkit.googleapis.com/v1/accounts:signUp?key=test".
    const auto response = net::http::send({.method = "POST",
                                           .url = url_ + "/identitytoolkit.googleapis.com/v1/" + method + "?key=test",
                                           .headers = {{"Content-Type", "application/json"}},
                                           .body = body.dump(),
                                           .timeout = std::chrono::seconds(5)});
    if (!response || !response->ok()) return nullptr;
    // A body that does not parse gives a discarded json, not null.
    return nlohmann::json::parse(response->body, nullptr, false);
}

}  // namespace test_support
