#pragma once
// Everything every logger writes while the object lives, through the program's
// own sinks: the log file goes to a folder of the object's own and is read back.
// Tests use it to show what was logged, and that no secret was.
//
//   test_support::WholeLog log;
//   ... code under test ...
//   EXPECT_EQ(log.text().find(token), std::string::npos);

#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace test_support {

class WholeLog {
public:
    WholeLog();

    // The records written so far, one a line.
    std::string text() const;
    bool contains(std::string_view part) const { return text().find(part) != std::string::npos; }

private:
    TempDir dir_;
};

}  // namespace test_support
