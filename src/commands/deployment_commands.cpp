/*
 * Builds the deployment-values object for the page: two fixed entries, then one entry for each
 * deployment variable that has a page key, converted by page_value according to the variable's
 * form.
 */
#include "commands/deployment_commands.hpp"

#include <ranges>

#include "core/deployment.hpp"
#include "core/home_folder.hpp"
#include "core/json_parse.hpp"
#include "core/log.hpp"

namespace commands::deployment_commands {
namespace {

using core::deployment::Form;
using nlohmann::ordered_json;

// Converts a variable's raw text by its form. A Json form must parse to an object, or it becomes
// null with a warning. An address or frame-host list is split on single spaces with empty pieces
// dropped, so "a  b " gives ["a","b"]. Any other form stays text.
ordered_json page_value(const core::deployment::Variable& variable, const std::string& text) {
    switch (variable.form) {
        case Form::Json: {
            auto parsed = core::json_parse::parse_or_discarded<ordered_json>(text);
            if (parsed.is_object()) return parsed;
            core::logger_for("Vestrel::commands::deployment")->warn("{} is not a JSON object; ignored", variable.name);
            return nullptr;
        }
        case Form::AddressList:
        case Form::FrameHostList: {
            ordered_json list = ordered_json::array();
            for (const auto part : std::views::split(text, ' ')) {
                if (!part.empty()) list.push_back(std::string(part.begin(), part.end()));
            }
            return list;
        }
        default:
            return text;
    }
}

}  // namespace

core::Result<nlohmann::ordered_json> get_deployment_values(const Invocation&) {
    ordered_json values{{"accountService", core::deployment::has_account_service()},
                        {"localUser", core::system_user_name()}};
    for (const auto& variable : core::deployment::variables()) {
        // Variables without a page key are not sent, and an unset variable is sent as null under
        // its key.
        if (variable.page_key.empty()) continue;
        const auto text = core::deployment::value(variable.name);
        values[std::string(variable.page_key)] = text ? page_value(variable, *text) : ordered_json(nullptr);
    }
    return values;
}

}  // namespace commands::deployment_commands
