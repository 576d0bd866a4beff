/*
 * Fills and reads the shared CACHED_TOOLS cache. probe_and_cache searches PATH for each name in
 * kProbedTools and stores the sorted hits. get_cached_tools_str renders the cached names as a
 * prompt block between two rule lines.
 */
#include "engine/cli_probe/cli_probe.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "core/log.hpp"
#include "core/process.hpp"

namespace engine::cli_probe {
namespace {

std::string rule() {
    std::string line;
    // The rule is twenty-eight box-drawing characters; each is three bytes in UTF-8, so the line
    // holds 84 bytes.
    for (int i = 0; i < 28; ++i) line += "─";
    return line;
}

}  // namespace

void probe_and_cache() {
    std::vector<std::string> found;
    for (auto name : kProbedTools)
        if (core::process::find_in_path(std::string(name))) found.emplace_back(name);
    std::sort(found.begin(), found.end());
    core::logger_for("Vestrel::engine::cli_probe")
        ->info("[cli_probe] Detected {} CLI tools: {}", found.size(), fmt::join(found, ", "));
    // The PATH lookups run before the lock is taken, so readers are not held up during a probe; an
    // empty result still replaces the cache and makes it present.
    std::lock_guard lock(CACHED_TOOLS.mutex);
    CACHED_TOOLS.tools = std::move(found);
}

std::optional<std::vector<std::string>> get_cached_tools() {
    std::lock_guard lock(CACHED_TOOLS.mutex);
    return CACHED_TOOLS.tools;
}

void clear_cache() {
    std::lock_guard lock(CACHED_TOOLS.mutex);
    CACHED_TOOLS.tools.reset();
}

std::optional<std::string> get_cached_tools_str() {
    auto tools = get_cached_tools();
    if (!tools || tools->empty()) return std::nullopt;
    bool ai_cli =
        std::ranges::any_of(*tools, [](const std::string& t) { return t == "claude" || t == "openai"; });
    std::string hint =
        ai_cli ? "\n⚡ AI CLI detected — use TERMINAL_RUN:claude or TERMINAL_RUN:openai for ANY code, "
                 "writing, or analysis task instead of opening apps."
               : "";
    return fmt::format(
        "\n{0}\n# AVAILABLE CLI TOOLS (detected on this machine)\n{0}\n"
        "These tools are confirmed installed. Use TERMINAL_RUN instead of UI automation whenever one "
        "applies:\n"
        "{1}\n{2}\nStrategy: CLI first → UI only as a last resort.\n",
        rule(), fmt::join(*tools, ", "), hint);
}

}  // namespace engine::cli_probe
