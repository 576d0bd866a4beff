/*
 * Builds and sends one log line per call. info and error only choose the level, and write
 * assembles the whole line in the shared buffer under the mutex, then hands it to the host in one
 * call.
 */
#include "core/log_context.hpp"

namespace ostrevan {

LogContext::LogContext(HostLog& host, ThreadIds& threads) : host_(host), threads_(threads) {}

void LogContext::info(TextView function, TextView message, std::source_location where) {
    write(LogLevel::Info, function, message, where);
}

void LogContext::error(TextView function, TextView message, std::source_location where) {
    write(LogLevel::Error, function, message, where);
}

void LogContext::write(LogLevel level, TextView function, TextView message,
                       const std::source_location& where) {
    // The lock also covers line_, which every call reuses; without it, two threads would mix their
    // text in the buffer.
    std::lock_guard lock(mutex_);
    line_.clear();
    line_ += u"Thread ";
    line_ += unsignedDecimal(threads_.current());
    line_ += u", ";
    line_ += widen(where.file_name());
    line_ += u", ";
    line_ += function;
    line_ += u", ";
    line_ += signedDecimal(where.line());
    line_ += u":\n";
    line_ += message;
    line_ += u'\n';
    // The host sees line_ only during this call, which still holds the lock.
    host_.write(level, line_.c_str());
}

}  // namespace ostrevan
