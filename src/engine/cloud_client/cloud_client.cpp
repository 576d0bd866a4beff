/*
 * Calls the cloud service's automation, execution, VM and DCV endpoints for a signed-in user.
 * Every public function builds a Call and passes it with its Operation to send. send checks the
 * token, builds and sends the request and keeps only a 2xx body. The body then goes to a record
 * reader wrapped by read. Each Operation holds one endpoint's error prefixes, so a failure names
 * the endpoint and its cause.
 */
#include "engine/cloud_client/cloud_client.hpp"

#include <fmt/format.h>

#include "core/debug_text.hpp"
#include "core/text_cut.hpp"
#include "core/url_encoding.hpp"
#include "engine/cloud_client/module_log.hpp"
#include "net/http_client.hpp"
#include "net/http_status.hpp"
#include "net/service_url.hpp"

namespace engine::cloud_client {
namespace {

using namespace std::chrono_literals;

// The texts an operation fails with, by cause.
struct Operation {
    // This whole text is returned when the token is empty.
    std::string_view needs_token;
    std::string_view send_failed;  // + the client's error
    std::string_view refused;      // + "{code} {reason}): {body}"
    std::string_view unreadable;   // + the reader's error
    // Only kStart sets this, so only a refused start is also written to the module log.
    bool logs_refusal = false;
};

constexpr Operation kCreate{"Cloud automation create requires authentication.", "create-automation request failed: ",
                            "create-automation failed (", "Failed to parse create-automation response: "};
constexpr Operation kStart{"Cloud execution requires authentication — please sign in.",
                           "Cloud start request failed: ", "Cloud start failed (",
                           "Failed to parse cloud start response: ", true};
constexpr Operation kStatus{"Cloud status requires authentication.", "Cloud status request failed: ",
                            "Cloud status failed (", "Failed to parse cloud status response: "};
// Stop and takeover never read the answer's body, so their unreadable text is empty.
constexpr Operation kStop{"Cloud stop requires authentication.", "Cloud stop request failed: ", "Cloud stop failed (",
                          ""};
constexpr Operation kTakeover{"Takeover-complete requires authentication.", "takeover-complete request failed: ",
                              "takeover-complete failed (", ""};
constexpr Operation kAssignVm{"VM assignment requires authentication.", "assign-vm request failed: ",
                              "assign-vm failed (", "Failed to parse assign-vm response: "};
constexpr Operation kDcv{"DCV connection URL requires authentication.", "DCV connection URL request failed: ",
                         "DCV connection URL failed (", "Failed to parse DCV connection response: "};

struct Call {
    // Every call is a POST unless it sets a method; only get_status uses GET.
    std::string method = "POST";
    std::string path;
    std::optional<std::string> body;  // none: no body and no Content-Type
};

// Sends the call and gives the body of a 2xx answer.
core::Result<std::string> send(const Operation& operation, std::string_view token, const Call& call,
                               std::stop_token stop) {
    // An empty token fails before the base URL is looked up or anything is sent.
    if (token.empty()) return core::fail(std::string(operation.needs_token));
    // The base URL comes from net::service_base_url for the VESTREL_CLOUD_URL name; a failure
    // there is returned as it is, without an Operation prefix.
    const std::string base = TRY(net::service_base_url("VESTREL_CLOUD_URL"));
    net::http::Request request{.method = call.method,
                               .url = base + call.path,
                               .headers = {{"Authorization", fmt::format("Bearer {}", token)}},
                               .body = call.body.value_or(""),
                               .timeout = 30s};
    // An empty value keeps the HTTP client from adding a form type of its own.
    request.headers.emplace_back("Content-Type", call.body ? "application/json" : "");
    auto response = net::http::send(request, stop);
    if (!response) return core::fail(fmt::format("{}{}", operation.send_failed, response.error()));
    if (!response->ok()) {
        // The service's body is outside text: what is repeated of it is an echo.
        const std::string body = core::text_cut::echo_bytes(response->body);
        if (operation.logs_refusal)
            logger()->error("Cloud start error {}: {}", net::http::status_text(response->status), body);
        // For example, a refused start reads "Cloud start failed (", then the status text, then
        // "): " and the echoed body.
        return core::fail(
            fmt::format("{}{}): {}", operation.refused, net::http::status_text(response->status), body));
    }
    return std::move(response->body);
}

template <class Record>
core::Result<Record> read(const Operation& operation, core::Result<Record> record) {
    // Only a failed read gets the prefix; a read record passes through untouched.
    if (!record) return core::fail(fmt::format("{}{}", operation.unreadable, record.error()));
    return record;
}

}  // namespace

core::Result<std::int64_t> create_cloud_automation(std::string_view token, const std::string& name,
                                                   const std::string& objective,
                                                   const std::optional<std::string>& nl_description,
                                                   std::stop_token stop) {
    const CreateAutomationRequest request{.name = name, .objective = objective, .nl_description = nl_description};
    const auto body = TRY(send(kCreate, token, {.path = "/api/cloud/automations/create", .body = to_body(request)}, stop));
    // Only the new automation's id is kept from the answer.
    return TRY(read(kCreate, read_create_automation_response(body))).id;
}

core::Result<StartedExecution> start_execution(std::string_view token, std::int64_t automation_id,
                                               const std::optional<std::string>& additional_instructions,
                                               bool save_profile, std::stop_token stop) {
    const StartRequest request{.automation_id = automation_id,
                               .additional_instructions = additional_instructions,
                               .save_profile = save_profile};
    const auto body = TRY(send(kStart, token, {.path = "/api/cloud/execute/start", .body = to_body(request)}, stop));
    // started_execution can still fail after a good read; its error is returned without the kStart
    // prefix.
    auto started = TRY(started_execution(TRY(read(kStart, read_start_response(body)))));
    // vm_ip is optional in the record and is logged through the debug text helper whether or not
    // it is present.
    logger()->info("Cloud execution started: run_id={} vm_ip={}", started.execution_run_id,
                   core::debug_text::optional(started.vm_ip));
    return started;
}

core::Result<StatusResponse> get_status(std::string_view token, std::string_view execution_run_id,
                                        std::optional<std::int64_t> since_step, std::stop_token stop) {
    // The run id comes from the service; encoded, it cannot add parameters of its own.
    std::string path = "/api/cloud/execution/status?execution_run_id=" + core::url_encoding::percent_encode(execution_run_id);
    // since_step is a number, so it is appended without encoding, and only when given.
    if (since_step) path += fmt::format("&since_step={}", *since_step);
    // GET sends no body, so the Content-Type header goes out empty.
    const auto body = TRY(send(kStatus, token, {.method = "GET", .path = path, .body = std::nullopt}, stop));
    return read(kStatus, read_status_response(body));
}

core::Result<void> stop_execution(std::string_view token, const std::string& execution_run_id, std::stop_token stop) {
    // The body of a 2xx answer is dropped; success means only that the service accepted the stop.
    TRY_VOID(send(kStop, token, {.path = "/api/cloud/execute/stop", .body = to_body(RunReference{execution_run_id})}, stop));
    return {};
}

core::Result<void> notify_takeover_complete(std::string_view token, const std::string& execution_run_id,
                                            std::stop_token stop) {
    TRY_VOID(send(kTakeover, token,
                  {.path = "/api/cloud/execution/takeover-complete", .body = to_body(RunReference{execution_run_id})},
                  stop));
    return {};
}

core::Result<AssignVmResponse> assign_vm(std::string_view token, std::stop_token stop) {
    // assign-vm is a POST without a body, so no JSON type is sent.
    const auto body = TRY(send(kAssignVm, token, {.path = "/api/cloud/user/assign-vm", .body = std::nullopt}, stop));
    return read(kAssignVm, read_assign_vm_response(body));
}

core::Result<DcvConnectionResponse> get_dcv_connection_url(std::string_view token, std::stop_token stop) {
    // The DCV request sends an empty JSON object as its body, which also sets the JSON
    // Content-Type.
    const auto body = TRY(send(kDcv, token, {.path = "/api/dcv/get-connection-url", .body = "{}"}, stop));
    return read(kDcv, read_dcv_connection_response(body));
}

}  // namespace engine::cloud_client
