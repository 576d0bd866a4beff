#pragma once
// The ways a command meets the kernel's boundary, as test parameters: confined,
// or unconfined because the boundary is switched off (VESTREL_LANDLOCK=off) or
// its helper is missing. A BoundaryMode holds one for its scope and probes the
// confinement afresh at both ends.
//
//   INSTANTIATE_TEST_SUITE_P(Modes, MyTest, testing::ValuesIn(terminal_test::kUnconfinedModes), mode_label);
//   terminal_test::BoundaryMode mode(GetParam(), world.home.path());

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "engine/terminal/executor/confinement.hpp"
#include "support/scoped_env.hpp"

namespace terminal_test {

enum class Boundary { Confined, SwitchedOff, HelperMissing };

inline constexpr std::array kUnconfinedModes{Boundary::SwitchedOff, Boundary::HelperMissing};
inline constexpr std::array kEveryMode{Boundary::Confined, Boundary::SwitchedOff, Boundary::HelperMissing};

inline std::string mode_name(Boundary mode) {
    return mode == Boundary::Confined      ? "Confined"
           : mode == Boundary::SwitchedOff ? "SwitchedOff"
                                           : "HelperMissing";
}

inline void PrintTo(Boundary mode, std::ostream* out) { *out << mode_name(mode); }

inline std::string mode_label(const testing::TestParamInfo<Boundary>& info) { return mode_name(info.param); }

class BoundaryMode {
public:
    // `home`: a folder of the test's own, where no helper is.
    BoundaryMode(Boundary mode, const std::filesystem::path& home) {
        if (mode == Boundary::SwitchedOff)
            switch_.emplace(
                std::initializer_list<test_support::ScopedEnv::Change>{{"VESTREL_LANDLOCK", "off"}});
        if (mode == Boundary::HelperMissing)
            engine::terminal::executor::use_helper_for_tests(home / "no-helper-here");
        engine::terminal::executor::reset_kernel_confinement();
    }
    ~BoundaryMode() {
        engine::terminal::executor::use_helper_for_tests(std::nullopt);
        switch_.reset();
        engine::terminal::executor::reset_kernel_confinement();
    }
    BoundaryMode(const BoundaryMode&) = delete;
    BoundaryMode& operator=(const BoundaryMode&) = delete;

    // Whether what runs without a question runs confined.
    static bool confines() { return engine::terminal::executor::kernel_confinement().available(); }

private:
    std::optional<test_support::ScopedEnv> switch_;
};

}  // namespace terminal_test
