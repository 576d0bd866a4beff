#pragma once
// The working memory: the text in MEMORY_STORE that the stateless prompts show,
// the closing message is written from, and the run keeps as its clipboard.
//
// Layout, front to back:
//   entries joined by "\n---\n": saved entries in front, newest first; notes
//   after them, newest last;
//   once trimmed: kManifestMarker and one manifest line per archived entry
//   ("  - \"preview\""), newest first, joined by "\n".
//
// When an insertion makes the text longer than 50,000 bytes the entry section is
// cut to about 35,000 bytes and the archived entries become manifest lines (at
// most 100, plus a line counting the rest); when the section is already that
// short, the manifest dominates and the whole text is cut at 50,000 bytes. Every
// cut keeps whole characters. The run's long-term log keeps every entry in full.

#include <string>
#include <string_view>

#include "configuration/state.hpp"
#include "core/cut_markers.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::string_view kEntrySeparator = "\n---\n";
inline constexpr std::string_view kManifestMarker = core::cut_markers::kEarlierEntries;

// Records `entry`: a row in the run's long-term log while a run id is set (written
// with CURRENT_EXECUTION_RUN_ID held), a mirror in the run memory
// (memory_manager), and the entry in front of the text, trimmed under
// MEMORY_STORE's lock. The log keeps the entry's first memory_manager::kEntryBytes
// bytes with its length, as the run memory does. Failures of the log or the
// mirror are logged and passed over.
void save_memory_entry(const configuration::state::ServiceAccess& app, const std::string& entry);

// Adds an action's note (terminal output, document data) at the end of the entry
// section, before the manifest, and trims as a save does. No log row, no mirror.
void add_memory_note(const std::string& note);

// "  - \"{preview}\"": the entry's words joined by single blanks, cut after 80
// characters with "…".
std::string build_manifest_line(std::string_view entry);

}  // namespace engine::automation_agent_engine
