#pragma once
// A private X display for window tests: starts Xvfb on a free display number
// and points DISPLAY (and GDK) at it for the life of the object.
//
//   test_support::XvfbDisplay display;   // skips nothing: fails the test if Xvfb cannot start
//   ASSERT_TRUE(display.ok()) << display.error();

#include <string>

#include <sys/types.h>

#include "support/scoped_env.hpp"

namespace test_support {

class XvfbDisplay {
public:
    explicit XvfbDisplay(const std::string& screen = "1600x1200x24");
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& name() const { return name_; }  // ":N"

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
    ScopedEnv environment_{};
};

}  // namespace test_support
