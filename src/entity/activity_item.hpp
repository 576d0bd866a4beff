#pragma once
// One recorded activity sample, a row of activity_logs.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace entity::activity_item {

struct ActivityItem {
    std::string timestamp;
    std::string user_id;
    std::string window_title;
    std::string window_app_name;
    std::string ocr_text;
    std::string original_ocr_text;
    std::uint32_t interval_length = 0;
    std::string os_details;
    std::string similarity_percentage_to_previous_ocr_text;
    std::string full_activity_text;
    std::string editing_mode;
    std::uint32_t keypress_count = 0;
    std::string element_tree_dump;
    std::string detected_actions;
    std::optional<std::int64_t> automation_id;  // the automation being recorded, if any
};

void to_json(nlohmann::ordered_json& out, const ActivityItem& value);

}  // namespace entity::activity_item
