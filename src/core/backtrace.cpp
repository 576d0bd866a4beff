#include "core/backtrace.hpp"

// Header-only form: frames are found by unwinding and named through dladdr,
// which glibc provides without an extra library.
#include <boost/stacktrace.hpp>

namespace core {

std::string backtrace_text() { return boost::stacktrace::to_string(boost::stacktrace::stacktrace()); }

}  // namespace core
