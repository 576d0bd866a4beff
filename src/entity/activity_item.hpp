/*
 * Declares one activity sample and the field table used to write it as JSON. fields_of pairs each
 * JSON key with its member, and the key order in the output follows the tuple's order. Only a
 * writer is declared, so these rows go out as JSON but are not read back through this code.
 */
#pragma once
// One recorded activity sample, a row of activity_logs.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "entity/record_fields.hpp"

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
    // Kept as text, not a number, so it is written as a JSON string.
    std::string similarity_percentage_to_previous_ocr_text;
    std::string full_activity_text;
    std::string editing_mode;
    std::uint32_t keypress_count = 0;
    std::string element_tree_dump;
    std::string detected_actions;
    std::optional<std::int64_t> automation_id;  // the automation being recorded, if any
};

void to_json(nlohmann::ordered_json& out, const ActivityItem& value);

// Found by argument-dependent lookup through std::type_identity; the JSON carries only the members
// listed in this tuple.
constexpr auto fields_of(std::type_identity<ActivityItem>) {
    using record_fields::field;
    using R = ActivityItem;
    return std::tuple{
        field("timestamp", &R::timestamp),
        field("user_id", &R::user_id),
        field("window_title", &R::window_title),
        field("window_app_name", &R::window_app_name),
        field("ocr_text", &R::ocr_text),
        field("original_ocr_text", &R::original_ocr_text),
        field("interval_length", &R::interval_length),
        field("os_details", &R::os_details),
        field("similarity_percentage_to_previous_ocr_text", &R::similarity_percentage_to_previous_ocr_text),
        field("full_activity_text", &R::full_activity_text),
        field("editing_mode", &R::editing_mode),
        field("keypress_count", &R::keypress_count),
        field("element_tree_dump", &R::element_tree_dump),
        field("detected_actions", &R::detected_actions),
        field("automation_id", &R::automation_id),
    };
}

}  // namespace entity::activity_item
