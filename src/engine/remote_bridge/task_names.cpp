/*
 * Derives two names from a remote task's text: task_name for stored agent-mode automations and
 * first_words for the planner.
 */
#include "engine/remote_bridge/task_names.hpp"

#include "core/text_cut.hpp"
#include "core/utf8.hpp"

namespace engine::remote_bridge {

std::string task_name(std::string_view description) {
    // For example, a 60-byte description becomes its first 47 bytes or fewer (cut back to a
    // character boundary) plus "...", which is at most 50 bytes.
    if (description.size() <= 50) return std::string(description);
    return core::text_cut::head_bytes(description, 47) + "...";
}

std::string first_words(std::string_view description) {
    std::u32string name;
    int words = 0;
    bool in_word = false;
    for (char32_t c : core::utf8::to_u32(description)) {
        if (core::utf8::is_white_space(c)) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            // The loop stops when a sixth word begins. Leading white space is skipped, and each
            // run of white space between words becomes one blank.
            if (words == 5) break;
            if (words++ > 0) name.push_back(U' ');
            in_word = true;
        }
        name.push_back(c);
    }
    return core::utf8::from_u32(name);
}

}  // namespace engine::remote_bridge
