#include "chrome_automation/automation_result.hpp"

#include <nlohmann/json.hpp>

namespace chrome_automation {

void to_json(nlohmann::json& out, const AutomationResult& result) {
    out = nlohmann::json{{"success", result.success}, {"message", result.message}};
}

}  // namespace chrome_automation
