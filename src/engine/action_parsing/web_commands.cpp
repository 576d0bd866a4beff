/*
 * Builds actions for the URL, GOOGLE_SEARCH, FETCH_PAGES and DELEGATE_TO_CLOUD command texts. Each
 * parser strips its keyword and trims the rest. It returns a failure message when the argument is
 * missing or unusable, and otherwise an action made by action_with. Only URL uses the resolver, to
 * turn the element number into a target path and to take the current app's name. Every parser but
 * DELEGATE_TO_CLOUD supplies a default reasoning.
 */
#include "engine/action_parsing/web_commands.hpp"

#include <vector>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/element_reference.hpp"

namespace engine::action_parsing {
namespace {

using core::utf8::trim;
using types::ActionType;
using types::AgentAction;

// Leaves app_name and target_element empty; the callers that need them set them afterwards.
AgentAction action_with(ActionType type, Parameters parameters, std::string reasoning) {
    AgentAction action;
    action.action_type = type;
    action.parameters = std::move(parameters);
    action.reasoning = std::move(reasoning);
    return action;
}

}  // namespace

ParsedAction parse_url_command(std::string_view command, std::string reasoning,
                               const ElementResolver& resolver) {
    const auto value = trim(strip_leading(command, "URL:"));
    const auto parts = split_first(value, ":");
    if (!parts) return core::fail("URL parameter is missing. Use URL:<element_number>:<url> format.");
    // Each TRY either yields the resolved value or ends the parse with the failure of that lookup.
    auto resolved = TRY(resolve_element(trim(parts->before), resolver));
    auto app_name = TRY(current_app_name(resolver));
    // Copied out before the reasoning is built, because the default reasoning reads the address
    // and it is moved into the parameters only afterwards.
    std::string url(parts->after);
    reasoning = reasoning_or(std::move(reasoning), [&] {
        return fmt::format("Navigating to {} via element {}", url, resolved.number);
    });
    auto action =
        action_with(ActionType::NavigateURL, Parameters{{"url", std::move(url)}}, std::move(reasoning));
    action.app_name = std::move(app_name);
    action.target_element = std::move(resolved.element.path);
    return action;
}

ParsedAction parse_google_search_command(std::string_view command, std::string reasoning) {
    std::string query(trim(strip_leading(command, "GOOGLE_SEARCH:")));
    // A keyword followed by nothing but spaces counts as empty here.
    if (query.empty()) return core::fail("GOOGLE_SEARCH requires a search query");
    reasoning =
        reasoning_or(std::move(reasoning), [&] { return fmt::format("Searching Google for: {}", query); });
    auto action =
        action_with(ActionType::GoogleSearch, Parameters{{"query", std::move(query)}}, std::move(reasoning));
    action.app_name = "Google Chrome";
    return action;
}

ParsedAction parse_fetch_pages_command(std::string_view command, std::string reasoning) {
    const auto list = trim(strip_leading(command, "FETCH_PAGES:"));
    if (list.empty()) return core::fail("FETCH_PAGES requires at least one URL");
    std::vector<std::string_view> urls;
    for (auto piece : split_all(list, ",")) {
        piece = trim(piece);
        if (piece.starts_with("http://") || piece.starts_with("https://")) urls.push_back(piece);
    }
    if (urls.empty()) return core::fail("FETCH_PAGES requires valid HTTP URLs");
    reasoning =
        reasoning_or(std::move(reasoning), [&] { return fmt::format("Fetching {} page(s)", urls.size()); });
    return action_with(ActionType::FetchPages, Parameters{{"urls", fmt::format("{}", fmt::join(urls, ","))}},
                       std::move(reasoning));
}

ParsedAction parse_delegate_to_cloud(std::string_view command, std::string reasoning) {
    std::string task(trim(strip_leading(command, "DELEGATE_TO_CLOUD:")));
    // Trimming removes only the brief's outer blank space; its inner line breaks stay in the task.
    if (task.empty()) return core::fail("DELEGATE_TO_CLOUD requires a non-empty task brief");
    return action_with(ActionType::DelegateToCloud, Parameters{{"task", std::move(task)}},
                       std::move(reasoning));
}

}  // namespace engine::action_parsing
