#pragma once
// The kernel holds commands that run without a question to the workspace: such
// a command starts through the helper program beside ours (vestrel-confine),
// which confines itself with Landlock (core/landlock.hpp) before it executes
// the shell, so the command and everything it starts may write only beneath
// the workspace folder, a private temporary folder given to it as TMPDIR
// (removed when the command ends), the folders of its own state a program on
// the line keeps in the home folder (program_folders.hpp), and the devices a
// shell needs. Without Landlock, without the helper, or with the switch
// VESTREL_LANDLOCK=off, commands run unconfined: that is logged once, and the
// gate asks for every command that changes paths or runs programs.
//
//   auto start = TRY(confined_start(argv, command_text));
//   env.push_back("TMPDIR=" + start.temp->path().string());
//   spawn(start.argv, ...);  // keep `start.temp` until the command ended

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace engine::terminal::executor {

struct KernelConfinement {
    int abi = 0;  // the Landlock ABI in use
    std::filesystem::path helper;
    std::optional<std::string> missing;  // why commands run unconfined

    bool available() const { return !missing; }
};

// Probed at first use, and logged then.
KernelConfinement kernel_confinement();
// For tests: probe again (and log again) at the next use.
void reset_kernel_confinement();

// A command's own temporary folder (0700), removed with everything in it when the last owner lets go.
class PrivateTempFolder {
public:
    static core::Result<std::shared_ptr<PrivateTempFolder>> make();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    explicit PrivateTempFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

struct ConfinedStart {
    std::vector<std::string> argv;  // the helper, its folders, then the command's own vector
    std::shared_ptr<PrivateTempFolder> temp;
};

// What starts `argv` (the shell running `command`) confined, with the
// workspace folder resolved physically now.
core::Result<ConfinedStart> confined_start(const std::vector<std::string>& argv, std::string_view command);

// The line the model reads after a confined command that failed on a change
// outside (its error output says so), or none.
std::optional<std::string> boundary_note(int exit_code, std::string_view stdout_text, std::string_view stderr_text);

}  // namespace engine::terminal::executor
