#pragma once
// The run memory: the data items the executor asked to keep during one run, read
// back by the prompts as one block. Once it grows past 85 % of its limit (20,000
// bytes, 100,000 in agent mode) and holds 6 or more entries, all but the newest
// 5 are folded into a summary of short previews. The limit triggers folding; it
// never refuses a save. One entry is kept to its first kEntryBytes bytes with its
// length (core::text_cut::echo), as the working memory keeps its text: every
// later prompt reads the memory, so one save of megabytes must not reach them all. Separate from the engine's working-memory text
// (automation_agent_engine/working_memory.hpp); neither reads the other.
//
// Every operation holds MEMORY_STORE's lock for its whole duration, log lines
// included, so a save and its folding are one step to readers.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.hpp"
#include "core/result.hpp"

namespace engine::memory_manager {

inline constexpr std::size_t kStandardLimit = 20'000;
inline constexpr std::size_t kAgentModeLimit = 100'000;
inline constexpr std::size_t kEntryBytes = 35'000;

struct MemoryEntry {
    std::string text;
    std::string saved_at;  // UTC, RFC 3339
};

struct MemoryStore {
    std::vector<MemoryEntry> entries;    // oldest first
    std::optional<std::string> summary;  // the folded entries; none before the first fold
    std::size_t total_size = 0;          // bytes of the entries' texts and the summary
    std::size_t limit = kStandardLimit;
    bool agent_mode = false;
};

// The process's run memory.
core::Guarded<MemoryStore>& MEMORY_STORE();

// Discards everything and sets the limit for the mode. Wiping a memory that held
// something is logged at Warn with a backtrace of the caller.
void init_memory(bool agent_mode);
// Appends an entry (a secret typed in the run masked) and folds the oldest ones
// when due. Never fails.
core::Result<void> save_to_memory(const std::string& text);
// "## Earlier Context (summarized)\n{summary}\n\n" when there is a summary, then
// "- {entry}\n" per entry, oldest first; "<empty>" when there is neither.
std::string get_memory_contents();
// Discards entries and summary; the limit and the mode stay.
void clear_memory();
std::size_t get_memory_size();
std::size_t get_entry_count();
// Accepted and not stored: verification texts do not belong in the memory.
core::Result<void> add_verification_result(const std::string& verification);

}  // namespace engine::memory_manager
