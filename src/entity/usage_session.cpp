#include "entity/usage_session.hpp"

#include "entity/json_fields.hpp"

namespace entity::usage_session {

void to_json(nlohmann::ordered_json& out, const UsageSession& v) {
    using nlohmann::ordered_json;
    out = ordered_json::object();
    out["id"] = v.id;
    out["user_id"] = v.user_id;
    out["automation_id"] = v.automation_id;
    out["started_at"] = v.started_at;
    out["ended_at"] = json_fields::nullable<ordered_json>(v.ended_at);
    out["total_seconds"] = v.total_seconds;
    out["billed_minutes"] = v.billed_minutes;
    out["status"] = v.status;
    out["created_at"] = v.created_at;
    out["total_input_tokens"] = v.total_input_tokens;
    out["total_output_tokens"] = v.total_output_tokens;
    out["cache_read_tokens"] = v.cache_read_tokens;
    out["cache_creation_tokens"] = v.cache_creation_tokens;
    out["api_calls"] = v.api_calls;
    out["provider"] = v.provider;
}

}  // namespace entity::usage_session
