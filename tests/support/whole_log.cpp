#include "support/whole_log.hpp"

#include "core/log.hpp"

namespace test_support {

WholeLog::WholeLog() { core::init_logging(dir_.path()); }

std::string WholeLog::text() const {
    core::logger_for("Vestrel::tests")->flush();  // every logger shares the file's sink
    return read_file(dir_.path() / "vestrel.log");
}

}  // namespace test_support
