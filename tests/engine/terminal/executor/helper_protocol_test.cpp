// The program and its confinement helper fit when they were built from the same
// helper sources, whatever else changed: an update that replaces only the
// program keeps the helper it finds while the helper's sources stayed the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "core/confine_protocol.hpp"
#include "core/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kRepository = test_support::suite_dir("engine").parent_path().parent_path();

// The protocol the build step derives from the sources beneath `sources`.
std::string protocol_of(const fs::path& sources) {
    test_support::TempDir out;
    const auto written = out.path() / "confine_protocol.cpp";
    const auto ran = core::process::run({"cmake", "-DSOURCE_DIR=" + sources.string(), "-DOUTPUT=" + written.string(),
                                         "-P", (kRepository / "cmake" / "confine_protocol.cmake").string()},
                                        {.timeout = std::chrono::seconds(60)});
    EXPECT_TRUE(ran && ran->success()) << (ran ? ran->stderr_text : ran.error());
    const auto text = test_support::read_file(written);
    const auto end = text.rfind('"');
    const auto start = text.rfind('"', end - 1);
    return end == std::string::npos || start == std::string::npos ? "" : text.substr(start + 1, end - start - 1);
}

void append(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::app) << text; }

TEST(HelperProtocol, FollowsTheHelpersOwnSourcesAndNothingElse) {
    const auto helper = core::process::run({(test_support::build_dir() / "src" / "vestrel-confine").string(),
                                            "--protocol"});
    ASSERT_TRUE(helper) << helper.error();
    EXPECT_EQ(helper->stdout_text, std::string(core::confine_protocol()) + "\n");

    // The sources of a next version, in another place: what changed is the
    // program's (empty: the sources as they are), or one of the helper's own.
    const std::pair<const char*, bool> changes[] = {
        {"", true},
        {"core/version.hpp", true},
        {"startup/main.cpp", true},
        {"startup/confine_socket_filter.cpp", false},
        {"startup/confine_descendants.cpp", false},
        {"core/landlock.hpp", false},
        {"core/boundary_report.hpp", false},
    };
    for (const auto& [changed, fits] : changes) {
        SCOPED_TRACE(changed);
        test_support::TempDir next;
        for (const char* folder : {"core", "startup"})
            fs::copy(kRepository / "src" / folder, next.path() / folder, fs::copy_options::recursive);
        if (*changed) append(next.path() / changed, "\n");
        EXPECT_EQ(protocol_of(next.path()) == core::confine_protocol(), fits);
    }
}

}  // namespace
