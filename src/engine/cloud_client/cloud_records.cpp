/*
 * Builds the JSON bodies sent to the cloud service and turns its answers into the typed records.
 * Each reader parses the body, requires a JSON object, then pulls each member through the
 * json_fields helpers, so any member a helper rejects fails the whole read through TRY. A start
 * answer takes two stages: read_start_response keeps the run id as raw JSON, and started_execution
 * then turns it into text. A status answer is parsed with the outside-data parser, and its steps
 * are read one by one.
 */
#include "engine/cloud_client/cloud_records.hpp"

#include <algorithm>
#include <array>

#include "core/json_parse.hpp"
#include "core/typed_secrets.hpp"
#include "entity/json_fields.hpp"

namespace engine::cloud_client {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using entity::json_fields::optional;
using entity::json_fields::required;

// Any parse error becomes "the body is not JSON", dropping the parser's detail. Valid JSON that is
// an array, string or number becomes "not a JSON object", so readers only ever look members up in
// an object.
core::Result<json> as_object(core::Result<json> parsed) {
    if (!parsed) return core::fail("the body is not JSON");
    if (!parsed->is_object()) return core::fail("the body is not a JSON object");
    return parsed;
}

// The plain parser; read_status_response calls as_object with a different parser instead.
core::Result<json> parse_object(std::string_view body) { return as_object(core::json_parse::parse(body)); }

// An absent member gives the fallback, but a member the optional helper rejects still fails
// through TRY rather than falling back. For example, a body with no "success" reads as false.
template <class T>
core::Result<T> flag_or(const json& object, const char* key, T fallback) {
    return TRY(optional<T>(object, key)).value_or(fallback);
}

// Every field is optional, so {} reads as a step with all fields none. Only a non-object step, or
// a field the helper rejects, fails.
core::Result<CloudStep> read_step(const json& step) {
    if (!step.is_object()) return core::fail("a step is not a JSON object");
    return CloudStep{.step_number = TRY(optional<std::int64_t>(step, "step_number")),
                     .step_type = TRY(optional<std::string>(step, "step_type")),
                     .explanation = TRY(optional<std::string>(step, "explanation")),
                     .next_step = TRY(optional<std::string>(step, "next_step")),
                     .status = TRY(optional<std::string>(step, "status")),
                     .error_message = TRY(optional<std::string>(step, "error_message")),
                     .created_at = TRY(optional<std::string>(step, "created_at")),
                     .turn_number = TRY(optional<std::int64_t>(step, "turn_number"))};
}

}  // namespace

// ordered_json keeps insertion order: name, objective, then nl_description only when present, e.g.
// {"name":"a","objective":"b"}.
std::string to_body(const CreateAutomationRequest& request) {
    ordered_json body{{"name", request.name}, {"objective", request.objective}};
    if (request.nl_description) body["nl_description"] = *request.nl_description;
    return body.dump();
}

// save_profile is always written, even when false, and comes after the optional instructions, e.g.
// {"automation_id":7,"save_profile":false}.
std::string to_body(const StartRequest& request) {
    ordered_json body{{"automation_id", request.automation_id}};
    if (request.additional_instructions) body["additional_instructions"] = *request.additional_instructions;
    body["save_profile"] = request.save_profile;
    return body.dump();
}

// The run id is sent as a JSON string, whatever text it holds.
std::string to_body(const RunReference& request) {
    return ordered_json{{"execution_run_id", request.execution_run_id}}.dump();
}

// The match is exact, so "Completed" or "failed " does not count as terminal.
bool StatusResponse::is_terminal() const {
    static constexpr std::array<std::string_view, 5> kTerminal{"completed", "failed", "cancelled", "error",
                                                               "stopped"};
    return std::ranges::find(kTerminal, status) != kTerminal.end();
}

// success falls back to false, but id is required: a body without "id" fails even when "success"
// is true.
core::Result<CreateAutomationResponse> read_create_automation_response(std::string_view body) {
    const json object = TRY(parse_object(body));
    return CreateAutomationResponse{.success = TRY(flag_or<bool>(object, "success", false)),
                                    .id = TRY(required<std::int64_t>(object, "id"))};
}

// The run id is found directly rather than through required<>, so a value of any JSON type, null
// included, is kept; its shape is checked later by started_execution.
core::Result<StartResponse> read_start_response(std::string_view body) {
    const json object = TRY(parse_object(body));
    const auto run_id = object.find("execution_run_id");
    if (run_id == object.end()) return core::fail("missing field `execution_run_id`");
    return StartResponse{.execution_run_id = *run_id,
                         .vm_ip = TRY(optional<std::string>(object, "vm_ip")),
                         .hostname = TRY(optional<std::string>(object, "hostname"))};
}

// For example, "abc" stays "abc" and 42 becomes "42" through dump. A null, boolean, array or
// object fails with its JSON text appended, e.g. "Unexpected execution_run_id shape: null".
core::Result<StartedExecution> started_execution(StartResponse response) {
    const json& run_id = response.execution_run_id;
    if (!run_id.is_string() && !run_id.is_number())
        return core::fail("Unexpected execution_run_id shape: " + run_id.dump());
    return StartedExecution{.execution_run_id = run_id.is_string() ? run_id.get<std::string>() : run_id.dump(),
                            .vm_ip = std::move(response.vm_ip),
                            .hostname = std::move(response.hostname)};
}

core::Result<StatusResponse> read_status_response(std::string_view body) {
    // Its extracted data is data from outside, stored masked.
    const json object = TRY(as_object(core::typed_secrets::parse_outside_data(body)));
    // Only "status" is required. Steps and extracted_data start empty and are filled from the
    // object below.
    StatusResponse status{.status = TRY(required<std::string>(object, "status")),
                          .completion_message = TRY(optional<std::string>(object, "completion_message")),
                          .error_message = TRY(optional<std::string>(object, "error_message")),
                          .memory = TRY(optional<std::string>(object, "memory")),
                          .steps = {},
                          .extracted_data = std::nullopt,
                          .vm_ip = TRY(optional<std::string>(object, "vm_ip")),
                          .hostname = TRY(optional<std::string>(object, "hostname")),
                          .takeover_instructions = TRY(optional<std::string>(object, "takeover_instructions")),
                          .takeover_reasoning = TRY(optional<std::string>(object, "takeover_reasoning")),
                          .takeover_started_at = TRY(optional<std::string>(object, "takeover_started_at"))};
    // A missing or null "steps" leaves the list empty, and any other non-array value fails. The
    // first step that fails to read fails the whole answer, so no partial list comes back.
    if (const auto steps = object.find("steps"); steps != object.end() && !steps->is_null()) {
        if (!steps->is_array()) return core::fail("invalid type for field `steps`");
        for (const auto& step : *steps) status.steps.push_back(TRY(read_step(step)));
    }
    // Any non-null JSON value is kept as it is; only absence and null map to none.
    if (const auto data = object.find("extracted_data"); data != object.end() && !data->is_null())
        status.extracted_data = *data;
    return status;
}

// success falls back to false, while chrome_ready and already_assigned stay none when absent, so
// an unknown answer is kept apart from false.
core::Result<AssignVmResponse> read_assign_vm_response(std::string_view body) {
    const json object = TRY(parse_object(body));
    return AssignVmResponse{.success = TRY(flag_or<bool>(object, "success", false)),
                            .vm_ip = TRY(optional<std::string>(object, "vm_ip")),
                            .hostname = TRY(optional<std::string>(object, "hostname")),
                            .chrome_ready = TRY(optional<bool>(object, "chrome_ready")),
                            .already_assigned = TRY(optional<bool>(object, "already_assigned"))};
}

// Keys must match byte for byte: vmIp, sessionId and expiresIn are camelCase, while auth_token is
// snake_case.
core::Result<DcvConnectionResponse> read_dcv_connection_response(std::string_view body) {
    const json object = TRY(parse_object(body));
    return DcvConnectionResponse{.url = TRY(optional<std::string>(object, "url")),
                                 .vm_ip = TRY(optional<std::string>(object, "vmIp")),
                                 .hostname = TRY(optional<std::string>(object, "hostname")),
                                 .session_id = TRY(optional<std::string>(object, "sessionId")),
                                 .expires_in = TRY(optional<std::uint32_t>(object, "expiresIn")),
                                 .auth_token = TRY(optional<std::string>(object, "auth_token"))};
}

}  // namespace engine::cloud_client
