#include "entity/activity_item.hpp"

#include "entity/json_fields.hpp"

namespace entity::activity_item {

using nlohmann::ordered_json;

void to_json(ordered_json& out, const ActivityItem& v) {
    out = ordered_json::object();
    out["timestamp"] = v.timestamp;
    out["user_id"] = v.user_id;
    out["window_title"] = v.window_title;
    out["window_app_name"] = v.window_app_name;
    out["ocr_text"] = v.ocr_text;
    out["original_ocr_text"] = v.original_ocr_text;
    out["interval_length"] = v.interval_length;
    out["os_details"] = v.os_details;
    out["similarity_percentage_to_previous_ocr_text"] = v.similarity_percentage_to_previous_ocr_text;
    out["full_activity_text"] = v.full_activity_text;
    out["editing_mode"] = v.editing_mode;
    out["keypress_count"] = v.keypress_count;
    out["element_tree_dump"] = v.element_tree_dump;
    out["detected_actions"] = v.detected_actions;
    out["automation_id"] = json_fields::nullable<ordered_json>(v.automation_id);
}

}  // namespace entity::activity_item
