/*
 * Keeps one private log file per run beside the application log. init_automation_log_file finds or
 * creates the logs folder and builds a name from local time, the cut task name and the id. It
 * creates the file exclusively and installs it in the mutex-guarded AUTOMATION_LOG_FILE slot.
 * log_and_file always writes to the application log, and writes a timestamped line to the slot's
 * file only while one is installed. close_automation_log_file appends an end line and empties the
 * slot, so writes made between runs reach only the application log.
 */
#include "engine/automation_log/automation_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/home_folder.hpp"
#include "core/log.hpp"
#include "core/log_escape.hpp"
#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "core/time.hpp"
#include "core/utf8.hpp"

namespace engine::automation_log {
namespace {

// This counts characters, not bytes, so a name in a non-Latin script is cut at 50 letters and not
// partway through a code point.
constexpr std::size_t kNameChars = 50;
// Runs of one task started within one second: how many file names are tried.
constexpr int kNameAttempts = 100;

const auto& logger() {
    static auto log = core::logger_for("Vestrel::engine::automation_log");
    return log;
}

// `format` is a strftime-style pattern. Callers use "%Y-%m-%d_%H-%M-%S" for file names, because
// colons stay out of paths, and "%Y-%m-%d %H:%M:%S" inside the file.
std::string local_time(const char* format) { return core::time::format_local(core::time::now(), format); }

// The first characters of the task name; those that are neither letters nor
// digits (in any script) nor "-" become "_".
std::string file_name_part(std::string_view task_name) {
    // The name is cut before the characters are replaced, so the part is at most kNameChars
    // characters long, and each replacement "_" stands for exactly one character.
    std::u32string chars = core::utf8::to_u32(core::text_cut::head_chars(task_name, kNameChars));
    for (char32_t& c : chars)
        if (c != U'-' && !core::utf8::is_alphanumeric(c)) c = U'_';
    return core::utf8::from_u32(chars);
}

// "logs" in the home folder (the working folder when there is none), private
// when this creates it.
core::Result<std::filesystem::path> logs_folder() {
    auto folder = core::home_folder().value_or(std::filesystem::path()) / "logs";
    std::error_code error;
    // With no home folder, the path is the relative "logs". Its parent is then empty and nothing
    // is created before the mkdir below.
    if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), error);
    if (error) return core::fail(fmt::format("Failed to create logs dir: {}", error.message()));
    // An EEXIST error is accepted. The 0700 mode takes effect only when this call creates the
    // folder; an existing folder keeps its mode.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return core::fail(fmt::format("Failed to create logs dir: {}", std::strerror(errno)));
    return folder;
}

// Creates a new file for the run; an existing one is never opened, so two runs
// of one task in the same second keep their own logs.
core::Result<RunLogFile> create_file(const std::filesystem::path& folder, const std::string& stem) {
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        // The first attempt uses the stem alone. Later attempts add "_2" up to "_100", for example
        // "…_id7_3.log" when two runs already hold the plain name and "_2".
        auto path = folder / (attempt == 1 ? stem + ".log" : fmt::format("{}_{}.log", stem, attempt));
        // O_EXCL makes the creation fail with EEXIST instead of opening a file another run owns.
        // O_APPEND keeps each write at the end of the file.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) return RunLogFile(fd, std::move(path));
        // Any error other than EEXIST stops the search, and errno still holds that error for the
        // message below. After 100 taken names, the message gives the text for EEXIST.
        if (errno != EEXIST) break;
    }
    return core::fail(fmt::format("Failed to create log file: {}", std::strerror(errno)));
}

// Levels outside these three names, for example "TOKEN" and "TOKEN_SUMMARY", go to the application
// log at info.
spdlog::level::level_enum level_named(std::string_view level) {
    if (level == "WARN") return spdlog::level::warn;
    if (level == "ERROR") return spdlog::level::err;
    if (level == "DEBUG") return spdlog::level::debug;
    return spdlog::level::info;
}

}  // namespace

RunLogFile::RunLogFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

// The source's fd_ is set to -1, so its destructor closes nothing and only the new object owns the
// descriptor.
RunLogFile::RunLogFile(RunLogFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      written_(other.written_),
      full_(other.full_) {}

RunLogFile::~RunLogFile() {
    if (fd_ >= 0) ::close(fd_);
}

void RunLogFile::write(std::string_view text) {
    if (full_) return;
    // written_ never exceeds kMaxBytes, so the subtraction cannot wrap. A line that would pass the
    // limit is dropped whole, and the cut note is written without being counted.
    if (text.size() > kMaxBytes - written_) {
        full_ = true;
        return write_all(fmt::format("\n=== Log cut: it reached {} MiB; later lines are left out ===\n",
                                     kMaxBytes >> 20));
    }
    written_ += text.size();
    write_all(text);
}

void RunLogFile::write_all(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd_, text.data(), text.size());
        // A write interrupted by a signal is retried. Any other failure, or a zero-byte write,
        // abandons the rest of the text.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

core::Result<void> init_automation_log_file(std::int64_t automation_id, std::string_view task_name) {
    auto folder = TRY(logs_folder());
    auto stem =
        fmt::format("{}_{}_id{}", local_time("%Y-%m-%d_%H-%M-%S"), file_name_part(task_name), automation_id);
    auto file = TRY(create_file(folder, stem));
    // The header goes through write(), so it counts toward kMaxBytes. It is written before the
    // lock is taken, because the file is not yet shared.
    file.write(fmt::format("=== Vestrel Automation Log ===\nTask: {} (id={})\nStarted: {}\n{}\n\n",
                           core::escape_for_log(core::text_cut::echo(task_name)), automation_id,
                           local_time("%Y-%m-%d %H:%M:%S"), std::string(30, '=')));
    logger()->info("Automation log file: {}", file.path().string());
    auto& open = AUTOMATION_LOG_FILE();
    std::lock_guard lock(open.mutex);
    // emplace destroys a file left open by an earlier run, which closes its descriptor without an
    // end line, and installs the new file.
    open.value.emplace(std::move(file));
    return {};
}

void log_and_file(std::string_view level, std::string_view message) {
    logger()->log(level_named(level), "{}", message);
    // The line is formatted before the lock is taken, so the mutex is held only for the write
    // itself.
    const auto line = fmt::format("[{}][{}] {}\n", local_time("%Y-%m-%d %H:%M:%S"), level,
                                  core::typed_secrets::with_masked(message, core::escape_for_log));
    auto& open = AUTOMATION_LOG_FILE();
    std::lock_guard lock(open.mutex);
    if (open.value) open.value->write(line);
}

void log_token_usage(std::uint32_t input_tokens, std::uint32_t output_tokens, std::string_view step_label) {
    // The uint32 sum wraps modulo 2^32 when the two counts together pass that limit.
    const std::uint32_t total = input_tokens + output_tokens;
    const auto line = fmt::format("TOKENS - Step: {} | Input: {} | Output: {} | Total: {}", step_label,
                                  input_tokens, output_tokens, total);
    log_and_file("TOKEN", line);
    // The line reaches the application log twice: once at info through log_and_file (the "TOKEN"
    // level is not one of the named levels), and once more with this prefix.
    logger()->info("Token usage: {}", line);
}

void log_session_token_summary(const types::LLMSession& session, std::int64_t automation_id) {
    // Counted as the session's 32-bit counters were: the sum wraps.
    const auto input = static_cast<std::uint32_t>(session.usage.input_tokens);
    const auto output = static_cast<std::uint32_t>(session.usage.output_tokens);
    const std::uint32_t total = input + output;
    const auto line = fmt::format(
        "TOKEN_SUMMARY - Automation ID: {} | Total Input: {} | Total Output: {} | Total Combined: {} | API Calls: {}",
        automation_id, input, output, total,
        session.messages.size() / 2);
    log_and_file("TOKEN_SUMMARY", line);
    logger()->info("Session token summary: {}", line);
}

void close_automation_log_file() {
    auto& open = AUTOMATION_LOG_FILE();
    std::lock_guard lock(open.mutex);
    if (!open.value) return;
    open.value->write(fmt::format("\n=== Log ended: {} ===\n", local_time("%Y-%m-%d %H:%M:%S")));
    // reset destroys the RunLogFile, which closes the descriptor. Later log_and_file calls then
    // skip the file.
    open.value.reset();
}

// This is a function-local static, so it is built on first use and shared by every thread that
// reaches these functions.
core::Guarded<std::optional<RunLogFile>>& AUTOMATION_LOG_FILE() {
    static core::Guarded<std::optional<RunLogFile>> file;
    return file;
}

}  // namespace engine::automation_log
