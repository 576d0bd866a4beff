/*
 * Holds the process's run memory behind one mutex and implements saving, folding, reading and
 * wiping. Each public function locks MEMORY_STORE for its whole body. save_to_memory appends a
 * capped entry and, once the total passes the fold threshold, fold_oldest replaces all but the
 * newest entries with a summary and recounts total_size from scratch. init_memory and clear_memory
 * share wipe, which reports what it destroyed, so only a wipe of a non-empty memory logs a
 * warning.
 */
#include "engine/memory_manager/memory_manager.hpp"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <string_view>

#include <fmt/format.h>

#include "core/backtrace.hpp"
#include "core/log.hpp"
#include "core/time.hpp"
#include "core/text_cut.hpp"
#include "core/typed_secrets.hpp"

namespace engine::memory_manager {
namespace {

// Entries that stay unfolded, and the fewest entries that allow a fold.
constexpr std::size_t kKeptEntries = 5;
// With kKeptEntries at 5 a fold needs at least 6 entries, so every fold removes at least one
// entry.
constexpr std::size_t kFoldFrom = kKeptEntries + 1;
// Folded entries listed by preview; the rest are counted.
constexpr std::size_t kListedFolds = 10;
// This is the byte limit passed to core::text_cut::bytes_with_ellipsis for each listed preview.
constexpr std::size_t kPreviewBytes = 200;

const auto& logger() {
    static auto log = core::logger_for("Vestrel::engine::memory_manager");
    return log;
}

// 85 % of the limit, computed in single precision and truncated: 17,000 for 20,000.
std::size_t fold_threshold(std::size_t limit) {
    // Example at the agent-mode limit: 100,000 gives 85,000.
    return static_cast<std::size_t>(static_cast<float>(limit) * 0.85f);
}

std::string preview(std::string_view text) { return core::text_cut::bytes_with_ellipsis(text, kPreviewBytes); }

// The size is the summary's length plus every entry's text length, so fold_oldest sets total_size
// exactly instead of adjusting it.
std::size_t measured_size(const MemoryStore& store) {
    return std::accumulate(store.entries.begin(), store.entries.end(),
                           store.summary ? store.summary->size() : 0,
                           [](std::size_t sum, const MemoryEntry& entry) { return sum + entry.text.size(); });
}

// Folds every entry but the newest kKeptEntries into the summary.
void fold_oldest(MemoryStore& store) {
    // Precondition: the store holds at least kKeptEntries entries, otherwise this iterator would
    // lie before begin. The only caller guarantees kFoldFrom entries.
    const auto folded_end = store.entries.end() - kKeptEntries;
    const auto folded = static_cast<std::size_t>(folded_end - store.entries.begin());
    // An earlier summary is kept, and the new block is appended after a newline, so the summary
    // grows with each fold.
    std::string summary = store.summary ? *store.summary + "\n" : std::string();
    summary += fmt::format("Previously collected {} data items:\n", folded);
    // Only the oldest kListedFolds entries get a numbered preview. With 14 entries folded, items 1
    // to 10 are listed and "... and 4 more items" follows.
    for (std::size_t i = 0; i < std::min(folded, kListedFolds); ++i)
        summary += fmt::format("  {}. {}\n", i + 1, preview(store.entries[i].text));
    if (folded > kListedFolds) summary += fmt::format("  ... and {} more items\n", folded - kListedFolds);
    store.entries.erase(store.entries.begin(), folded_end);
    store.summary = std::move(summary);
    store.total_size = measured_size(store);
}

// Empties `store`; the counts of what it held, for the wipe line.
struct Wiped {
    std::size_t entries;
    std::size_t size;
    bool anything() const { return entries != 0 || size != 0; }
};

Wiped wipe(MemoryStore& store) {
    // The counts are taken before clearing. The size is total_size, which includes the summary.
    Wiped wiped{store.entries.size(), store.total_size};
    store.entries.clear();
    store.summary.reset();
    store.total_size = 0;
    return wiped;
}

}  // namespace

core::Guarded<MemoryStore>& MEMORY_STORE() {
    static core::Guarded<MemoryStore> store;
    return store;
}

void init_memory(bool agent_mode) {
    auto& store = MEMORY_STORE();
    std::lock_guard lock(store.mutex);
    const Wiped wiped = wipe(store.value);
    // The limit is set after the wipe, so the warning reports the new mode's limit.
    store.value.limit = agent_mode ? kAgentModeLimit : kStandardLimit;
    store.value.agent_mode = agent_mode;
    if (wiped.anything())
        logger()->warn(
            "🔬 MEM_DIAG WIPE (init_memory): destroyed {} entries / {} chars; new agent_mode={} limit={}\n"
            "backtrace:\n{}",
            wiped.entries, wiped.size, agent_mode, store.value.limit, core::backtrace_text());
    else
        logger()->info("Memory initialized: agent_mode={}, limit={}", agent_mode, store.value.limit);
}

core::Result<void> save_to_memory(const std::string& text) {
    auto& guarded = MEMORY_STORE();
    std::lock_guard lock(guarded.mutex);
    MemoryStore& store = guarded.value;
    // The model reads its memory as it wrote it; a text that must be cut is
    // masked first, as a cut inside a secret would keep a piece no mask finds.
    const bool cut = text.size() > kEntryBytes && core::typed_secrets::any();
    store.entries.push_back({core::text_cut::echo(cut ? core::typed_secrets::masked(text) : text, kEntryBytes),
                             core::time::now_rfc3339_utc()});
    // total_size grows by the length actually stored, which may be cut, not by the length of the
    // original text.
    store.total_size += store.entries.back().text.size();
    // Example at the standard limit: the threshold is 17,000, so a save that brings the total to
    // 17,001 folds when 6 or more entries are held. With 5 or fewer entries the total can pass
    // even the limit without a fold.
    if (store.total_size > fold_threshold(store.limit) && store.entries.size() >= kFoldFrom) {
        fold_oldest(store);
        logger()->info("Memory compressed: {} entries remaining, {} total chars", store.entries.size(),
                       store.total_size);
    }
    logger()->info("Memory saved: {} total chars ({} entries)", store.total_size, store.entries.size());
    return {};
}

std::string get_memory_contents() {
    auto& guarded = MEMORY_STORE();
    std::lock_guard lock(guarded.mutex);
    const MemoryStore& store = guarded.value;
    // A summary without any entries still prints its heading block.
    if (!store.summary && store.entries.empty()) return "<empty>";
    std::string out;
    if (store.summary) out = "## Earlier Context (summarized)\n" + *store.summary + "\n\n";
    for (const auto& entry : store.entries) out += "- " + entry.text + "\n";
    return out;
}

void clear_memory() {
    auto& store = MEMORY_STORE();
    std::lock_guard lock(store.mutex);
    const Wiped wiped = wipe(store.value);
    if (wiped.anything())
        logger()->warn("🔬 MEM_DIAG WIPE (clear_memory): destroyed {} entries / {} chars\nbacktrace:\n{}",
                       wiped.entries, wiped.size, core::backtrace_text());
    // Info is logged on every clear, after the warning when something was wiped.
    logger()->info("Memory cleared");
}

std::size_t get_memory_size() {
    auto& store = MEMORY_STORE();
    std::lock_guard lock(store.mutex);
    return store.value.total_size;
}

std::size_t get_entry_count() {
    auto& store = MEMORY_STORE();
    std::lock_guard lock(store.mutex);
    return store.value.entries.size();
}

core::Result<void> add_verification_result(const std::string&) {
    // Takes the lock, but reads and changes nothing.
    std::lock_guard lock(MEMORY_STORE().mutex);
    return {};
}

}  // namespace engine::memory_manager
