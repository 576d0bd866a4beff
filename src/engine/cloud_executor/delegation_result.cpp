/*
 * Builds the two texts around a delegation: the report the planner reads about how it ended, and
 * the cloud automation's name taken from the brief. Both cut text by bytes with head_bytes and
 * mark a cut with an ellipsis.
 */
#include "engine/cloud_executor/delegation_result.hpp"

#include <fmt/format.h>

#include "core/replace_all.hpp"
#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::cloud_executor {
namespace {

// These limits count bytes, not characters.
constexpr std::size_t kNameLimit = 80;
constexpr std::size_t kMemoryPreviewLimit = 160;
constexpr std::size_t kDataLimit = 2'000;

}  // namespace

std::string DelegationResult::format_for_planner() const {
    std::string text = fmt::format("Cloud delegation {} in {}s ({} steps). {}", status, duration_seconds, steps_taken,
                                   summary);
    // The memory preview is trimmed, cut to 160 bytes, has its newlines turned into spaces and is
    // trimmed again. The ellipsis depends on the trimmed length, so 161 bytes of memory shows 160
    // bytes followed by ….
    if (memory) {
        const std::string_view trimmed = core::utf8::trim(*memory);
        if (!trimmed.empty()) {
            const std::string cut = core::text_cut::head_bytes(trimmed, kMemoryPreviewLimit);
            const std::string preview(core::utf8::trim(core::replace_all(cut, "\n", " ")));
            text += fmt::format(
                "\n[Memory auto-saved to CURRENT MEMORY — do NOT emit MEMORY_SAVE for this content. Preview: "
                "{}{}]",
                preview, trimmed.size() > kMemoryPreviewLimit ? "…" : "");
        }
    }
    // Data is shown as compact JSON. Past 2000 bytes only the head is kept and the total size is
    // added: a 5000-byte dump shows its first 2000 bytes, then …[truncated, 5000 bytes total].
    if (extracted_data) {
        const std::string data = extracted_data->dump();
        const std::string shown = data.size() > kDataLimit
                                      ? fmt::format("{}…[truncated, {} bytes total]",
                                                    core::text_cut::head_bytes(data, kDataLimit), data.size())
                                      : data;
        text += "\nDATA: " + shown;
    }
    return text;
}

// Splits the brief at \n and drops a trailing \r from each line. The scan stops at the first line
// that is not blank after trimming.
std::string derive_automation_name(std::string_view brief) {
    std::string_view line;
    while (!brief.empty()) {
        const auto end = brief.find('\n');
        std::string_view candidate = brief.substr(0, end);
        if (candidate.ends_with('\r')) candidate.remove_suffix(1);
        brief = end == std::string_view::npos ? std::string_view() : brief.substr(end + 1);
        candidate = core::utf8::trim(candidate);
        if (!candidate.empty()) {
            line = candidate;
            break;
        }
    }
    // Also catches a brief made only of blank lines.
    if (line.data() == nullptr || line.empty()) return "Cloud delegation";
    // The label is matched in these three spellings only, and the rest of the line is trimmed
    // again.
    if (line.size() > 4 && (line.starts_with("Goal:") || line.starts_with("goal:") || line.starts_with("GOAL:")))
        line = core::utf8::trim(line.substr(5));
    // Example: a 100-byte line becomes its first 80 bytes plus …, while a line of exactly 80 bytes
    // is kept whole.
    if (line.size() <= kNameLimit) return std::string(line);
    return core::text_cut::head_bytes(line, kNameLimit) + "…";
}

}  // namespace engine::cloud_executor
