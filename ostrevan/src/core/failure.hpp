#pragma once
// Nothing thrown inside the library crosses its C interface: every export and every
// task ends a failure with one error line and its neutral result.

#include <optional>
#include <source_location>

#include "core/log_context.hpp"
#include "core/platform_error.hpp"
#include "core/text.hpp"

namespace ostrevan {

// "Error {code}: {message}", the line for a failure the platform reports.
Text platformErrorText(const PlatformError& error);

// The message for the exception being handled: a platform error as "Error {code}: {message}",
// a standard-library exception as `exceptionPrefix` and its description (or as `unexpected`
// when there is no prefix), anything else as `unexpected`. Call only inside a catch block.
Text describeCurrentException(std::optional<TextView> exceptionPrefix, TextView unexpected);

// Runs `body`; when it throws, writes one error line for `function` and returns `neutral()`.
template <typename Body, typename Neutral>
auto guarded(LogContext& log, TextView function, Neutral&& neutral, Body&& body,
             std::source_location where = std::source_location::current()) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        try {
            const Text name(function);
            log.error(function, describeCurrentException(u"Exception in " + name + u": ",
                                                         u"Unexpected error in " + name),
                      where);
        } catch (...) {
            // Not even the line could be written; the neutral result still goes back.
        }
        return neutral();
    }
}

}  // namespace ostrevan
