#pragma once
// Where the terminal and file actions leave notes besides their outcome text.
// The step loop wires each to its one path: the working memory's append, the
// run memory's save and the run log. An empty function drops the note.

#include <functional>
#include <string_view>

namespace engine::automation_agent_engine {

struct ActionNotes {
    // Appends one note at the end of the working memory (which puts its
    // separator in front when it is not empty).
    std::function<void(std::string_view note)> append_to_working_memory;
    // Saves one entry in the run memory.
    std::function<void(std::string_view entry)> save_to_run_memory;
    // Writes one INFO line to the run log.
    std::function<void(std::string_view line)> write_run_log;

    void working_memory(std::string_view note) const {
        if (append_to_working_memory) append_to_working_memory(note);
    }
    void run_memory(std::string_view entry) const {
        if (save_to_run_memory) save_to_run_memory(entry);
    }
    void run_log(std::string_view line) const {
        if (write_run_log) write_run_log(line);
    }
};

}  // namespace engine::automation_agent_engine
