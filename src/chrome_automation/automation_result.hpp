#pragma once
// The outcome of launching and of the diagnostic commands, as the front end
// receives it: {"success": ..., "message": ...}.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace chrome_automation {

struct AutomationResult {
    bool success = false;
    std::string message;

    friend bool operator==(const AutomationResult&, const AutomationResult&) = default;
};

void to_json(nlohmann::json& out, const AutomationResult& result);

}  // namespace chrome_automation
