/*
 * Keeps what a stream printed within a bound: append fills the head up to its limit and sends the
 * rest to a tail that is trimmed in batches, and text joins head and tail around a count of
 * dropped bytes.
 */
#include "engine/terminal/executor/bounded_output.hpp"

#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::terminal::executor {

void BoundedOutput::append(std::string_view text) {
    if (!head_full_) {
        const std::string_view fits = core::utf8::cut_bytes(text, head_bytes_ - head_.size());
        head_.append(fits);
        text.remove_prefix(fits.size());
        if (text.empty()) return;
        head_full_ = true;
    }
    tail_.append(text);
    // Trimmed in batches, so appending stays linear in the output's size.
    if (tail_.size() > 2 * tail_bytes_) {
        // Keeps the last tail_bytes_ at a character boundary; with a tail of 4, nine held bytes
        // leave four and add five to trimmed_.
        const std::size_t kept = core::utf8::tail_bytes(tail_, tail_bytes_).size();
        trimmed_ += tail_.size() - kept;
        tail_.erase(0, tail_.size() - kept);
    }
}

std::uint64_t BoundedOutput::dropped_bytes() const {
    return trimmed_ + (tail_.size() - core::utf8::tail_bytes(tail_, tail_bytes_).size());
}

std::string BoundedOutput::text() const {
    const std::uint64_t dropped = dropped_bytes();
    if (dropped == 0) return head_ + tail_;
    return core::text_cut::with_middle_dropped(head_, dropped, core::utf8::tail_bytes(tail_, tail_bytes_));
}

}  // namespace engine::terminal::executor
