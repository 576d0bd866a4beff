#pragma once
// The built `vestrel` program started on the current display as a user would,
// in private runtime, data and home folders under one root, with its page
// reachable through the web view's remote debugging server. A second start on the same root
// is a restart on the same data.
//
//   auto program = TRY(RunningProgram::start(root.path(), {{"VESTREL_AUTH_EMULATOR_URL", url}}));
//   program->page("return document.title;");
//   program->stop();   // SIGTERM to the program, as a quit from the desktop would

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/child_process.hpp"
#include "core/result.hpp"
#include "support/remote_page.hpp"

namespace test_support {

class RunningProgram {
public:
    // `environment` is added to a copy of ours from which every VESTREL_ variable
    // was removed, so the program sees only what the test gives it; `args` follow
    // the program's name. Fails when the program cannot start or its page does
    // not appear within 60 s.
    static core::Result<std::unique_ptr<RunningProgram>> start(
        const std::filesystem::path& root, const std::map<std::string, std::string>& environment = {},
        const std::vector<std::string>& args = {});
    // Ends a program that is still running.
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Runs `body` as an async function in the program's page; its value as JSON.
    core::Result<nlohmann::json> page(const std::string& body);

    // Saves a PNG of the program's main window.
    core::Result<void> screenshot(const std::filesystem::path& file) const;

    // Asks the program to end with SIGTERM and waits for it; its exit code.
    core::Result<int> stop();

    // The program's data folder (what `vestrel-invoke --data-dir` takes).
    std::filesystem::path data_folder() const;
    // What the program wrote to its standard output and error so far.
    std::string output() const;

    // Environment for a tool that shares the program's folders and credentials.
    const std::map<std::string, std::string>& environment() const { return environment_; }

private:
    RunningProgram() = default;

    std::filesystem::path root_;
    std::map<std::string, std::string> environment_;
    std::shared_ptr<core::process::Child> child_;
    std::unique_ptr<RemotePage> remote_page_;
};

// Runs `vestrel-invoke --data-dir DATA NAME ARGS` from the build with the
// program's environment; the answer as JSON, or the tool's failure text.
core::Result<nlohmann::json> invoke_tool(const RunningProgram& program, const std::string& name,
                                         const nlohmann::json& args = nlohmann::json::object());

}  // namespace test_support
