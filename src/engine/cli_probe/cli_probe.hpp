#pragma once
// Which well-known command-line tools this machine has: probed once in the
// background after start (and again on request), cached sorted, and rendered as
// a block of prompt text telling the agent to prefer them over the UI.

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::cli_probe {

// Probed in this order.
inline constexpr std::array<std::string_view, 40> kProbedTools{
    "git",     "gh",        "node",   "npm",     "yarn",   "pnpm",    "bun",    "python3", "python",
    "pip3",    "pip",       "uv",     "cargo",   "rustc",  "brew",    "make",   "claude",  "aider",
    "openai",  "llm",       "ffmpeg", "ffprobe", "magick", "convert", "yt-dlp", "docker",  "docker-compose",
    "kubectl", "terraform", "aws",    "gcloud",  "curl",   "wget",    "jq",     "rg",      "fd",
    "bat",     "fzf",       "zsh",    "bash"};

// None until the first probe finished; then the installed tools, sorted.
struct ToolCache {
    std::mutex mutex;
    std::optional<std::vector<std::string>> tools;
};
inline ToolCache CACHED_TOOLS;

// Looks every probed tool up in PATH and replaces the cache with those found.
void probe_and_cache();
// A copy of the cache.
std::optional<std::vector<std::string>> get_cached_tools();
// Makes the cache absent until the next probe.
void clear_cache();
// The prompt block; none while nothing (or nothing found) is cached.
std::optional<std::string> get_cached_tools_str();

}  // namespace engine::cli_probe
