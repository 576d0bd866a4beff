// The model's line after a confined command failed names what the boundary
// refused, as the command spelled it, and nothing else: not the program that
// printed the refusal, not a path that lies inside the workspace through a
// link, not a name-service cache probe that the command got over by itself.
#include "engine/terminal/executor/boundary_note.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/terminal/boundary_files.hpp"
#include "support/temp_dir.hpp"

namespace engine::terminal::executor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRefusedSocket = "refused a UNIX-domain socket";

class BoundaryNote : public testing::Test {
protected:
    void SetUp() override {
        terminal_test::boundary_write(root.path() / "real" / "workspace" / "a.txt", "a");
        terminal_test::boundary_write(root.path() / "real" / "victim" / "notes.txt", "keep");
        terminal_test::boundary_write(root.path() / "program", "#!/bin/sh\n");
        fs::create_directory_symlink(root.path() / "real", root.path() / "linked");
    }

    std::optional<std::string> note(std::string_view stderr_text, int sockets = 0, int probes = 0) const {
        return boundary_note({.unix_sockets_refused = sockets,
                              .lookup_probes_refused = probes,
                              .stderr_text = stderr_text,
                              .start_folder = linked("workspace"),
                              .writable = {fs::canonical(root.path() / "real" / "workspace").string()}});
    }

    fs::path linked(const std::string& name) const { return root.path() / "linked" / name; }

    test_support::TempDir root;
};

TEST_F(BoundaryNote, ARefusedChangeIsNamedAsTheCommandSpelledIt) {
    const auto notes = linked("victim/notes.txt").string();
    const auto program = (root.path() / "program").string();
    struct Row {
        std::string line;
        std::optional<std::string> named;  // none: no line at all
    };
    const Row rows[] = {
        // The program and its line number are no refused change, whatever the modes allow.
        {program + ": line 1: " + notes + ": Permission denied", notes},
        {"sh: 1: cannot create " + notes + ": Permission denied", notes},
        {"touch: cannot touch '" + notes + "': Permission denied", notes},
        {"open " + notes + ": permission denied", notes},
        {"mv: cannot move 'a.txt' to '" + notes + "': Operation not permitted", notes},
        // Inside the workspace through the link, or merely missing: not the boundary's doing.
        {program + ": line 1: " + linked("workspace/a.txt").string() + ": Permission denied", std::nullopt},
        {"ls: cannot access '" + notes + "': No such file or directory", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto said = note(row.line);
        if (!row.named) {
            EXPECT_FALSE(said) << *said;
            continue;
        }
        ASSERT_TRUE(said);
        EXPECT_NE(said->find("outside the workspace folder (" + *row.named + ")"), std::string::npos) << *said;
    }
}

TEST_F(BoundaryNote, ANameServiceProbeCountsOnlyWithARefusalThatNamesNoPath) {
    struct Row {
        std::string line;
        int sockets;
        int probes;
        bool socket_named;
    };
    const Row rows[] = {
        {"ls: cannot access 'missing': No such file or directory", 0, 3, false},
        {"id: 'nobody-here': no such user", 0, 1, false},
        {"dial unix /run/engine.sock: socket: permission denied", 0, 1, true},
        {"Error connecting to agent: Permission denied", 0, 1, true},
        {"cat: " + linked("workspace/a.txt").string() + ": Permission denied", 0, 1, false},
        {"ls: cannot access 'missing': No such file or directory", 1, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto said = note(row.line, row.sockets, row.probes);
        EXPECT_EQ(said && said->find(kRefusedSocket) != std::string::npos, row.socket_named) << said.value_or("");
    }
}

}  // namespace
}  // namespace engine::terminal::executor
