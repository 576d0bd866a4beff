// Arbitrary bytes as what a confined command printed: the first line is the
// command line, the rest its output on both streams. Whatever the bytes, the
// note never throws or hangs (the run fails an input that takes more than a
// second), and when there is one it is the boundary's sentence, of a bounded
// length however long the paths it names. Paths are looked up only; the
// fixture folder holds a workspace, a file outside it, a link out of it, a loop
// of links and a folder of the program's own, hidden from commands.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/terminal/executor/boundary_note.hpp"
#include "fuzz_check.hpp"

namespace fs = std::filesystem;

namespace {

// Made once, removed when the run ends.
class Fixture {
public:
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "vestrel-fuzz-note-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "workspace" / "sub");
        fs::create_directories(root_ / "outside");
        std::ofstream(root_ / "outside" / "notes.txt") << "keep";
        fs::create_directories(root_ / "own");
        std::ofstream(root_ / "own" / "policy.json") << "{}";
        fs::create_directory_symlink(root_ / "outside", root_ / "workspace" / "out");
        fs::create_symlink("loop-b", root_ / "workspace" / "loop-a");
        fs::create_symlink("loop-a", root_ / "workspace" / "loop-b");
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path workspace() const { return root_ / "workspace"; }
    fs::path own() const { return root_ / "own"; }

private:
    fs::path root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::as_text(data, size);
    const auto line_end = std::min(text.find('\n'), text.size());
    const auto output = text.substr(std::min(line_end + 1, text.size()));
    static const Fixture fixture;
    const auto workspace = fixture.workspace();
    const auto note = engine::terminal::executor::boundary_note({.unix_sockets_refused = 0,
                                                                 .lookup_probes_refused = 1,
                                                                 .command_line = text.substr(0, line_end),
                                                                 .stdout_text = output,
                                                                 .stderr_text = output,
                                                                 .start_folder = workspace,
                                                                 .writable = {workspace.string()},
                                                                 .hidden = {fixture.own().string()}});
    if (!note) return 0;
    FUZZ_CHECK(note->starts_with("The command ran inside the workspace boundary, which refused "));
    FUZZ_CHECK(note->ends_with(". The rest of the line may have run."));
    // Three kinds of refusal at the most, each naming three cut paths at the most.
    FUZZ_CHECK(note->size() < 2000);
    return 0;
}
