#pragma once
// What the cloud service is sent and what it answers. Requests are written as
// compact JSON in member order; answers are read ignoring unknown members, an
// optional member being none when missing or null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace engine::cloud_client {

struct CreateAutomationRequest {
    std::string name;
    std::string objective;
    std::optional<std::string> nl_description;  // left out when none
};

struct StartRequest {
    std::int64_t automation_id = 0;
    std::optional<std::string> additional_instructions;  // left out when none
    bool save_profile = false;
};

// Also the body of the takeover-complete request.
struct RunReference {
    std::string execution_run_id;
};

std::string to_body(const CreateAutomationRequest& request);
std::string to_body(const StartRequest& request);
std::string to_body(const RunReference& request);

struct CreateAutomationResponse {
    bool success = false;
    std::int64_t id = 0;
};

struct StartResponse {
    nlohmann::json execution_run_id;  // required, any JSON value
    std::optional<std::string> vm_ip;
    std::optional<std::string> hostname;
};

struct StartedExecution {
    // A JSON number from the service becomes its decimal text.
    std::string execution_run_id;
    std::optional<std::string> vm_ip;
    std::optional<std::string> hostname;
};

struct CloudStep {
    std::optional<std::int64_t> step_number;
    std::optional<std::string> step_type;
    std::optional<std::string> explanation;
    std::optional<std::string> next_step;
    std::optional<std::string> status;
    std::optional<std::string> error_message;
    std::optional<std::string> created_at;
    std::optional<std::int64_t> turn_number;
};

struct StatusResponse {
    std::string status;
    std::optional<std::string> completion_message;
    std::optional<std::string> error_message;
    std::optional<std::string> memory;
    std::vector<CloudStep> steps;
    std::optional<nlohmann::json> extracted_data;
    std::optional<std::string> vm_ip;
    std::optional<std::string> hostname;
    std::optional<std::string> takeover_instructions;
    std::optional<std::string> takeover_reasoning;
    std::optional<std::string> takeover_started_at;

    // "completed", "failed", "cancelled", "error" or "stopped", byte for byte.
    bool is_terminal() const;
};

struct AssignVmResponse {
    bool success = false;
    std::optional<std::string> vm_ip;
    std::optional<std::string> hostname;
    std::optional<bool> chrome_ready;
    std::optional<bool> already_assigned;
};

struct DcvConnectionResponse {
    std::optional<std::string> url;
    std::optional<std::string> vm_ip;       // "vmIp"
    std::optional<std::string> hostname;
    std::optional<std::string> session_id;  // "sessionId"
    std::optional<std::uint32_t> expires_in;  // "expiresIn"
    std::optional<std::string> auth_token;
};

// Each reader takes the body text; an error says what did not parse.
core::Result<CreateAutomationResponse> read_create_automation_response(std::string_view body);
core::Result<StartResponse> read_start_response(std::string_view body);
// The run id as text: a string as it is, a number as its JSON text; any other
// value fails with "Unexpected execution_run_id shape: " and the value.
core::Result<StartedExecution> started_execution(StartResponse response);
core::Result<StatusResponse> read_status_response(std::string_view body);
core::Result<AssignVmResponse> read_assign_vm_response(std::string_view body);
core::Result<DcvConnectionResponse> read_dcv_connection_response(std::string_view body);

}  // namespace engine::cloud_client
