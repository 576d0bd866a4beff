// The model's line after a confined command failed names what the boundary
// refused, as the command spelled it, and nothing else: not the program that
// printed the refusal, not a path that lies inside the workspace through a
// link, not a name-service cache probe that the command got over by itself.
// A file reached through a descriptor's path is named as the line's own
// redirections made it. Output the model shapes (names too long to be paths,
// a start folder that loops or cannot be entered) gives no line and no throw.
#include "engine/terminal/executor/boundary_note.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/terminal/as_unprivileged.hpp"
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

    std::optional<std::string> note_after(std::string_view command_line, std::string_view stderr_text,
                                          const fs::path& start_folder) const {
        return boundary_note({.command_line = command_line,
                              .stderr_text = stderr_text,
                              .start_folder = start_folder,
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
        // What the read-only view outside the workspace refuses.
        {"touch: setting times of '" + notes + "': Read-only file system", notes},
        {"chmod: changing permissions of '" + notes + "': Read-only file system", notes},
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

// The program's own places are hidden in the read-only view: a refusal there
// is told as such, a read as much as a change, whatever the modes say, named
// as the command spelled it.
TEST_F(BoundaryNote, ARefusalInTheProgramsOwnPlacesIsToldAsSuch) {
    terminal_test::boundary_write(root.path() / "real" / "own" / "policy.json", "{}");
    terminal_test::boundary_write(root.path() / "real" / "run" / "instance.lock", "4711");
    const std::vector<std::string> hidden = {
        fs::canonical(root.path() / "real" / "run" / "instance.lock").string(),
        fs::canonical(root.path() / "real" / "own").string()};
    const auto notes = linked("victim/notes.txt").string();
    struct Row {
        std::string output;
        std::string hidden;   // named as the program's own; empty: none
        std::string changed;  // named as a change outside; empty: none
    };
    const auto from_workspace = linked("workspace").string() + "/";
    const Row rows[] = {
        {"cat: ../own/policy.json: Permission denied", "(" + from_workspace + "../own/policy.json)", ""},
        {"ls: cannot open directory '../own': Permission denied", "(" + from_workspace + "../own)", ""},
        {"sh: 1: cannot create ../run/instance.lock: Read-only file system",
         "(" + from_workspace + "../run/instance.lock)", ""},
        {"cat: ../own/policy.json: Permission denied\ntouch: cannot touch '" + notes + "': Permission denied",
         "(" + from_workspace + "../own/policy.json)", "(" + notes + ")"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        const auto said =
            boundary_note({.stderr_text = row.output,
                           .start_folder = linked("workspace"),
                           .writable = {fs::canonical(root.path() / "real" / "workspace").string()},
                           .hidden = hidden});
        ASSERT_TRUE(said);
        const auto own = said->find("the program's own files, which it hides from commands " + row.hidden);
        const auto outside = said->find("a change outside the workspace folder");
        EXPECT_NE(own, std::string::npos) << *said;
        EXPECT_EQ(outside == std::string::npos, row.changed.empty()) << *said;
        if (!row.changed.empty()) {
            EXPECT_NE(said->find("outside the workspace folder " + row.changed), std::string::npos) << *said;
        }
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

TEST_F(BoundaryNote, AWriteThroughADescriptorsPathIsNamedByTheFileTheLineMadeOfIt) {
    const auto outside = "../victim/notes.txt";
    const auto named = linked("workspace").string() + "/" + outside;
    struct Row {
        std::string line;
        std::string refusal;
        bool named;
    };
    const Row rows[] = {
        {"echo x 1<../victim/notes.txt >/dev/fd/1", "bash: line 1: /dev/fd/1: Permission denied", true},
        {"echo x 3<../victim/notes.txt >/dev/fd/3", "bash: line 1: /dev/fd/3: Permission denied", true},
        {"echo x 2<../victim/notes.txt >>/dev/stderr", "bash: line 1: /dev/stderr: Permission denied", true},
        {"echo x 4<../victim/notes.txt 3<&4 >/proc/self/fd/3", "bash: /proc/self/fd/3: Permission denied", true},
        {"exec 3<../victim/notes.txt; echo x >/dev/fd/3", "bash: line 1: /dev/fd/3: Permission denied", true},
        {"tee /dev/fd/3 3<../victim/notes.txt", "tee: /dev/fd/3: Permission denied", true},
        // A file inside the workspace is no refused change.
        {"echo x 3<a.txt >/dev/fd/3", "bash: line 1: /dev/fd/3: Permission denied", false},
        // A descriptor the line made no file of is not looked up in this process.
        {"echo x >/dev/fd/0", "bash: line 1: /dev/fd/0: Permission denied", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        const auto said = note_after(row.line, row.refusal, linked("workspace"));
        EXPECT_EQ(said.has_value(), row.named) << said.value_or("");
        if (said) {
            EXPECT_NE(said->find("outside the workspace folder (" + named + ")"), std::string::npos) << *said;
        }
    }
}

TEST_F(BoundaryNote, WhatCannotBeAPathOrBeLookedAtGivesNoLine) {
    if (terminal_test::ran_as_unprivileged()) return;
    // A loop of links, and a folder the user may not enter, as start folders.
    fs::create_directory_symlink(root.path() / "loop-b", root.path() / "loop-a");
    fs::create_directory_symlink(root.path() / "loop-a", root.path() / "loop-b");
    fs::create_directories(root.path() / "closed" / "workspace");
    fs::permissions(root.path() / "closed", fs::perms::none);
    const std::string notes = linked("victim/notes.txt").string();
    const std::string too_long_name(300, 'a');
    const std::string a_long_path = [] {
        std::string parts;
        while (parts.size() < 100'000) parts += "a/";
        return parts;
    }();
    struct Row {
        fs::path start_folder;
        std::string refusal;
    };
    const Row rows[] = {
        {linked("workspace"), "x: cannot open '" + too_long_name + "': Permission denied"},
        {linked("workspace"), "x: cannot open '" + notes + "/" + too_long_name + "': Permission denied"},
        {linked("workspace"), "x: cannot open '" + linked("victim/").string() + a_long_path + "': Permission denied"},
        {linked("workspace"), "x: " + a_long_path + ": Permission denied"},
        {root.path() / "loop-a", "x: cannot open 'notes.txt': Permission denied"},
        {root.path() / "loop-a" / "workspace", "x: cannot open '../victim/notes.txt': Permission denied"},
        {root.path() / "closed" / "workspace", "x: cannot open 'notes.txt': Permission denied"},
        {root.path() / "closed" / "workspace", "x: cannot open '../../linked/victim/notes.txt': Permission denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.start_folder.string() + ": " + row.refusal.substr(0, 120));
        const auto said = note_after("", row.refusal, row.start_folder);
        EXPECT_FALSE(said) << *said;
    }
    fs::permissions(root.path() / "closed", fs::perms::owner_all);
}

TEST_F(BoundaryNote, ALongRefusedPathIsNamedCut) {
    // Just short of the longest a path may be, every part of it there: "sub/../" again and again.
    fs::create_directories(root.path() / "real" / "workspace" / "sub");
    std::string path = linked("workspace").string() + "/";
    while (path.size() < 4000) path += "sub/../";
    path += "../victim/notes.txt";
    const auto said = note("touch: cannot touch '" + path + "': Permission denied");
    ASSERT_TRUE(said);
    EXPECT_NE(said->find("(" + path.substr(0, 200) + "...)"), std::string::npos) << *said;
    EXPECT_LT(said->size(), 400u) << *said;
}

}  // namespace
}  // namespace engine::terminal::executor
