#include "core/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "core/log_escape.hpp"
#include "core/typed_secrets.hpp"

namespace core {
namespace {

// The message of a record, its typed secrets masked and escaped: a record is
// always exactly one line.
class EscapedMessage : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string text;
        typed_secrets::with_masked(std::string_view(msg.payload.data(), msg.payload.size()),
                                   [&](std::string_view shown) { append_escaped_for_log(text, shown); });
        dest.append(text.data(), text.data() + text.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedMessage>(); }
};

// Applied per sink: a sink added later (the file, standard error) would otherwise
// fall back to spdlog's default layout for loggers that already exist.
std::unique_ptr<spdlog::formatter> record_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<EscapedMessage>('*').set_pattern("[%Y-%m-%dT%H:%M:%S.%f%z %l %n] %*");
    return formatter;
}

template <class Sink, class... Args>
std::shared_ptr<spdlog::sinks::sink> make_sink(Args&&... args) {
    auto sink = std::make_shared<Sink>(std::forward<Args>(args)...);
    sink->set_formatter(record_formatter());
    return sink;
}

// Created private before spdlog opens it, so a log file is never readable by
// others; chmod covers a file left by an older run.
void create_private(const std::string& path) {
    if (int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
    ::chmod(path.c_str(), 0600);
}

std::shared_ptr<spdlog::sinks::sink>& console_sink() {
    static std::shared_ptr<spdlog::sinks::sink> sink = make_sink<spdlog::sinks::stdout_sink_mt>();
    return sink;
}

// Every named logger writes into this one sink, so that sinks added later (the
// log file) reach loggers created before.
std::shared_ptr<spdlog::sinks::dist_sink_mt> shared_sink() {
    static auto sink = [] {
        auto dist = std::make_shared<spdlog::sinks::dist_sink_mt>();
        dist->add_sink(console_sink());
        return dist;
    }();
    return sink;
}

std::mutex file_sink_mutex;
std::shared_ptr<spdlog::sinks::sink> file_sink;

}  // namespace

void init_logging(const std::filesystem::path& log_dir, const std::string& file_name, LogRotation rotation) {
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    auto path = log_dir / file_name;
    std::lock_guard lock(file_sink_mutex);
    auto sink = shared_sink();
    if (file_sink) sink->remove_sink(file_sink);
    file_sink.reset();
    // Each file of the rotation, the new one after a rotation too, is made private before it is opened.
    spdlog::file_event_handlers private_files;
    private_files.before_open = [](const spdlog::filename_t& name) { create_private(name); };
    try {
        file_sink = make_sink<spdlog::sinks::rotating_file_sink_mt>(path.string(), rotation.file_bytes,
                                                                    rotation.older_files, false, private_files);
        sink->add_sink(file_sink);
    } catch (const spdlog::spdlog_ex& e) {
        logger_for("Vestrel::core::log")->warn("Cannot open log file {}: {}", path.string(), e.what());
    }
}

void log_console_to_stderr() {
    std::lock_guard lock(file_sink_mutex);
    auto sink = shared_sink();
    sink->remove_sink(console_sink());
    console_sink() = make_sink<spdlog::sinks::stderr_sink_mt>();
    sink->add_sink(console_sink());
}

void add_log_sink(std::shared_ptr<spdlog::sinks::sink> sink) { shared_sink()->add_sink(std::move(sink)); }

void remove_log_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) { shared_sink()->remove_sink(sink); }

std::shared_ptr<spdlog::logger> logger_for(const std::string& module_path) {
    if (auto existing = spdlog::get(module_path)) return existing;
    auto logger = std::make_shared<spdlog::logger>(module_path, shared_sink());
    logger->set_level(spdlog::level::info);
    try {
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Another thread registered the same name meanwhile.
        if (auto existing = spdlog::get(module_path)) return existing;
    }
    return logger;
}

}  // namespace core
