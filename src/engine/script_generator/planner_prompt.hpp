#pragma once
// The texts of one planner call: the system prompt (how to plan, the
// applications, the command-line tools, the stored-data tool) and the user
// message.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::script_generator {

struct PlannerPromptParts {
    std::vector<std::string> installed_apps;  // empty: the fixed list of application names
    std::string date;                         // "Sunday, December 13, 2026"
    std::string tools_block;                  // the command-line tools found on this machine
    std::string projects_folder;              // where coding projects live
    std::optional<std::string> memory_summary;
    bool has_retrieved_records = false;
};

// The parts as this machine gives them now: local date, cached tools, home folder.
PlannerPromptParts current_prompt_parts(const std::vector<std::string>& installed_apps,
                                        const std::optional<std::string>& memory_summary,
                                        bool has_retrieved_records);

// "%A, %B %d, %Y" with English names whatever the locale.
std::string long_date(const std::tm& local);

// The home folder joined with "Vestrel" (invalid UTF-8 replaced), or
// "{vestrel_dir}" without a home folder.
std::string projects_folder();

std::string planner_system_prompt(const PlannerPromptParts& parts);

std::string planner_user_message(std::string_view prompt, const std::optional<std::string>& memory_summary,
                                 const std::optional<std::string>& retrieved_records);

}  // namespace engine::script_generator
