#pragma once
// The step's web and cloud actions: the browser's console errors, a search
// opened in the browser, pages fetched for the model (each URL once per run, at
// most kMaxFetchUrls a call), and a browser task handed to the cloud service.
// The network and browser work is behind WebTools so that tests give their own.

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/automation_agent_engine/terminal_actions.hpp"
#include "engine/cloud_executor/cloud_executor.hpp"
#include "engine/run_context.hpp"
#include "engine/types/agent_action.hpp"
#include "engine/web_fetcher/web_fetcher.hpp"

namespace engine::automation_agent_engine {

// The addresses one FETCH_PAGES call takes; the prompts teach "up to 8 URLs".
inline constexpr std::size_t kMaxFetchUrls = 8;

struct WebTools {
    std::function<std::optional<std::string>()> console_errors;
    std::function<bool()> clear_console_errors;
    std::function<web_fetcher::FetchReport(const std::vector<std::string>& urls, std::stop_token stop)> fetch_pages;
    std::function<core::Result<cloud_executor::DelegationResult>(const RunContext& run,
                                                                 const cloud_executor::Delegation& delegation)>
        delegate;

    // The program's own: the browser's debugging endpoint, the guarded fetcher, the cloud service.
    static WebTools standard();
};

// The working-memory entry kept from a delegation: "[from cloud delegation: {brief's
// first 80 characters}{…}]\n{memory}", cut to at most 8,000 bytes with a note of its length.
std::string cloud_memory_entry(std::string_view brief, std::string_view memory);

ActionOutcome browser_console_action(const WebTools& tools);
ActionOutcome google_search_action(const RunContext& run, const types::AgentAction& action);
ActionOutcome fetch_pages_action(const RunContext& run, const types::AgentAction& action, const WebTools& tools);
ActionOutcome delegate_to_cloud_action(const RunContext& run, const types::AgentAction& action,
                                       const WebTools& tools);

}  // namespace engine::automation_agent_engine
