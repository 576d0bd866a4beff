/*
 * Maps a program name to the home-relative paths it keeps state in, through a constant table that
 * pairs each name with a static array. own_state_paths searches the table by name and returns a
 * span into that static storage, or an empty span when the name is absent.
 */
#include "engine/terminal/permissions/program_folders.hpp"

#include <algorithm>
#include <array>

namespace engine::terminal::permissions {
namespace {

struct ProgramState {
    std::string_view program;
    std::span<const std::string_view> paths;
};

constexpr std::array<std::string_view, 4> kClaude = {".claude/", ".claude.json", ".claude.json.backup",
                                                     ".cache/claude/"};
constexpr std::array<std::string_view, 2> kCodex = {".codex/", ".cache/codex/"};
constexpr std::array<std::string_view, 3> kAider = {".aider/", ".aider.conf.yml", ".cache/aider/"};
constexpr std::array<std::string_view, 3> kCopilot = {".copilot/", ".config/github-copilot/",
                                                      ".cache/github-copilot/"};

constexpr std::array<ProgramState, 4> kPrograms = {{
    {"claude", kClaude},
    {"codex", kCodex},
    {"aider", kAider},
    {"copilot", kCopilot},
}};

}  // namespace

std::span<const std::string_view> own_state_paths(std::string_view program) {
    // Matching is exact and case-sensitive, so "Claude" or "claude-code" finds nothing.
    const auto found = std::ranges::find(kPrograms, program, &ProgramState::program);
    return found == kPrograms.end() ? std::span<const std::string_view>{} : found->paths;
}

}  // namespace engine::terminal::permissions
