#pragma once
// Commands run unconfined for one scope, as on a kernel without Landlock: the
// switch VESTREL_LANDLOCK=off, probed afresh now and again after the scope.
//
//   terminal_test::WithoutConfinement unconfined;

#include "engine/terminal/executor/confinement.hpp"
#include "support/scoped_env.hpp"

namespace terminal_test {

struct WithoutConfinement {
    WithoutConfinement() { engine::terminal::executor::reset_kernel_confinement(); }
    ~WithoutConfinement() { engine::terminal::executor::reset_kernel_confinement(); }
    WithoutConfinement(const WithoutConfinement&) = delete;
    WithoutConfinement& operator=(const WithoutConfinement&) = delete;

    test_support::ScopedEnv off{{"VESTREL_LANDLOCK", "off"}};
};

}  // namespace terminal_test
