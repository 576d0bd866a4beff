/*
 * Writes a UsageSession as JSON, its usage counters flattened into top-level keys.
 */
#include "entity/usage_session.hpp"

#include "entity/json_fields.hpp"

namespace entity::usage_session {

void to_json(nlohmann::ordered_json& out, const UsageSession& v) { json_fields::write_record(out, v); }

}  // namespace entity::usage_session
