#include "engine/automation_agent_engine/working_memory.hpp"

#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"
#include "core/utf8.hpp"
#include "engine/automation_agent_engine/module_log.hpp"
#include "engine/automation_agent_engine/run_state.hpp"
#include "engine/memory_manager/memory_manager.hpp"
#include "repository/run_usage_records.hpp"

namespace engine::automation_agent_engine {
namespace {

// A text longer than this is trimmed.
constexpr std::size_t kTrimAbove = 50'000;
// About how much of the entry section stays in front after a trim.
constexpr std::size_t kWorkingTarget = 35'000;
constexpr std::size_t kManifestLines = 100;
// Where the text is cut when the manifest makes it long.
constexpr std::size_t kHardCut = 50'000;
constexpr std::size_t kPreviewChars = 80;

bool is_blank(std::string_view text) { return core::utf8::trim(text).empty(); }

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
        pieces.push_back(text.substr(0, at));
        text.remove_prefix(at + separator.size());
    }
    pieces.push_back(text);
    return pieces;
}

struct Manifest {
    std::vector<std::string> lines;
    std::size_t archived_entries = 0;
};

// Lines of the archived entries (newest first), then the old manifest's lines,
// capped at kManifestLines plus a line that counts the rest.
Manifest build_manifest(std::string_view archived, std::string_view old_manifest) {
    Manifest manifest;
    auto& lines = manifest.lines;
    for (auto piece : split(archived, kEntrySeparator))
        if (!is_blank(piece)) lines.push_back(build_manifest_line(piece));
    manifest.archived_entries = lines.size();
    for (auto line : split(old_manifest, "\n")) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!is_blank(line)) lines.emplace_back(line);
    }
    if (lines.size() > kManifestLines) {
        const std::size_t dropped = lines.size() - kManifestLines;
        lines.resize(kManifestLines);
        lines.push_back(fmt::format("  - … {} more older entries (see long-term log)", dropped));
    }
    return manifest;
}

// Brings a text longer than kTrimAbove back near kWorkingTarget plus its manifest.
void trim(std::string& text) {
    const std::string_view whole = text;
    const std::size_t marker = whole.find(kManifestMarker);
    const std::string_view section = whole.substr(0, marker);
    const std::string_view old_manifest =
        marker == std::string_view::npos ? std::string_view() : whole.substr(marker + kManifestMarker.size());
    if (section.size() <= kWorkingTarget) {
        text = core::text_cut::head_bytes(text, kHardCut);
        logger()->warn(
            "Working memory at {} chars with manifest dominating; hard-truncated. Long-term log retains full data.",
            text.size());
        return;
    }
    // Keep whole entries when the entry that spans the target ends after it; cut
    // inside the text only where no separator follows or a character spans the target.
    std::size_t kept_end = core::utf8::cut_bytes(section, kWorkingTarget).size();
    std::size_t archived_begin = kept_end;
    if (kept_end == kWorkingTarget) {
        if (const auto separator = section.find(kEntrySeparator, kWorkingTarget);
            separator != std::string_view::npos) {
            kept_end = separator;
            archived_begin = separator + kEntrySeparator.size();
        }
    }
    const std::string_view archived = section.substr(archived_begin);
    if (is_blank(archived)) return;
    const Manifest manifest = build_manifest(archived, old_manifest);
    std::string trimmed =
        fmt::format("{}{}{}", section.substr(0, kept_end), kManifestMarker, fmt::join(manifest.lines, "\n"));
    logger()->info(
        "Working memory exceeded {} chars: archived {} entries ({} chars) into manifest, working now {} chars "
        "(long-term log retains full data)",
        kTrimAbove, manifest.archived_entries, archived.size(), trimmed.size());
    text = std::move(trimmed);
}

// A trim cuts the memory where a typed secret may stand, and shows the cut-off
// part's start in its manifest: the secrets are masked first.
void trim_if_long(std::string& text) {
    if (text.size() <= kTrimAbove) return;
    if (core::typed_secrets::any()) text = core::typed_secrets::masked(text);
    if (text.size() > kTrimAbove) trim(text);
}

}  // namespace

void save_memory_entry(const configuration::state::ServiceAccess& app, const std::string& entry) {
    // The long-term log keeps what the run memory keeps of the entry: it is read
    // back into the closing prompt and into continuations.
    const std::string kept = core::text_cut::echo(entry, memory_manager::kEntryBytes);
    {
        auto& run_id = CURRENT_EXECUTION_RUN_ID();
        std::lock_guard lock(run_id.mutex);
        if (run_id.value) {
            auto logged = repository::run_usage_records::log_run_memory_entry(app, *run_id.value, kept);
            if (!logged)
                logger()->warn("Failed to persist memory entry to long-term log: {}", logged.error());
        }
    }
    if (auto mirrored = memory_manager::save_to_memory(entry); !mirrored)
        logger()->warn("Failed to mirror memory entry to memory_manager: {}", mirrored.error());
    auto& memory = MEMORY_STORE();
    std::lock_guard lock(memory.mutex);
    memory.value = memory.value.empty() ? entry : entry + std::string(kEntrySeparator) + memory.value;
    trim_if_long(memory.value);
}

void add_memory_note(const std::string& note) {
    auto& memory = MEMORY_STORE();
    std::lock_guard lock(memory.mutex);
    std::string& text = memory.value;
    const std::size_t section_end = std::min(text.find(kManifestMarker), text.size());
    text.insert(section_end, section_end == 0 ? note : std::string(kEntrySeparator) + note);
    trim_if_long(text);
}

std::string build_manifest_line(std::string_view entry) {
    std::u32string words;
    bool gap = false;
    for (char32_t c : core::utf8::to_u32(entry)) {
        if (core::utf8::is_white_space(c)) {
            gap = !words.empty();
            continue;
        }
        if (gap) words.push_back(U' ');
        gap = false;
        words.push_back(c);
    }
    if (words.size() > kPreviewChars) {
        words.resize(kPreviewChars);
        words.push_back(U'…');
    }
    return fmt::format("  - \"{}\"", core::utf8::from_u32(words));
}

}  // namespace engine::automation_agent_engine
