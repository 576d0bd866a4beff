#include "core/log.hpp"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

namespace core {
namespace {

std::shared_ptr<spdlog::sinks::sink>& console_sink() {
    static std::shared_ptr<spdlog::sinks::sink> sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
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

void init_logging(const std::filesystem::path& log_dir, const std::string& file_name) {
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    auto path = log_dir / file_name;
    std::lock_guard lock(file_sink_mutex);
    auto sink = shared_sink();
    if (file_sink) sink->remove_sink(file_sink);
    file_sink.reset();
    try {
        auto created = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string());
        ::chmod(path.c_str(), 0600);
        file_sink = created;
        sink->add_sink(file_sink);
    } catch (const spdlog::spdlog_ex& e) {
        logger_for("Vestrel::core::log")->warn("Cannot open log file {}: {}", path.string(), e.what());
    }
}

void log_console_to_stderr() {
    std::lock_guard lock(file_sink_mutex);
    auto sink = shared_sink();
    sink->remove_sink(console_sink());
    console_sink() = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->add_sink(console_sink());
}

std::shared_ptr<spdlog::logger> logger_for(const std::string& module_path) {
    if (auto existing = spdlog::get(module_path)) return existing;
    auto logger = std::make_shared<spdlog::logger>(module_path, shared_sink());
    logger->set_level(spdlog::level::info);
    logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%f%z %l %n] %v");
    try {
        spdlog::register_logger(logger);
    } catch (const spdlog::spdlog_ex&) {
        // Another thread registered the same name meanwhile.
        if (auto existing = spdlog::get(module_path)) return existing;
    }
    return logger;
}

}  // namespace core
