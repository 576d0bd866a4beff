#pragma once
// The cloud service's calls, one HTTPS request each with the user's bearer token
// and a 30-second limit. The service address is the deployment value
// VESTREL_CLOUD_URL; without it every call fails before sending anything. An
// empty token fails first, also without traffic. No call retries on its own.
//
//   auto id = TRY(cloud_client::create_cloud_automation(token, name, brief, std::nullopt, stop));

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/cloud_client/cloud_records.hpp"

namespace engine::cloud_client {

core::Result<std::int64_t> create_cloud_automation(std::string_view token, const std::string& name,
                                                   const std::string& objective,
                                                   const std::optional<std::string>& nl_description,
                                                   std::stop_token stop = {});

core::Result<StartedExecution> start_execution(std::string_view token, std::int64_t automation_id,
                                               const std::optional<std::string>& additional_instructions,
                                               bool save_profile, std::stop_token stop = {});

// Only the steps after `since_step` when it is given.
core::Result<StatusResponse> get_status(std::string_view token, std::string_view execution_run_id,
                                        std::optional<std::int64_t> since_step, std::stop_token stop = {});

core::Result<void> stop_execution(std::string_view token, const std::string& execution_run_id,
                                  std::stop_token stop = {});

core::Result<void> notify_takeover_complete(std::string_view token, const std::string& execution_run_id,
                                            std::stop_token stop = {});

core::Result<AssignVmResponse> assign_vm(std::string_view token, std::stop_token stop = {});

core::Result<DcvConnectionResponse> get_dcv_connection_url(std::string_view token, std::stop_token stop = {});

}  // namespace engine::cloud_client
