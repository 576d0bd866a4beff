#pragma once
// URL, GOOGLE_SEARCH, FETCH_PAGES and DELEGATE_TO_CLOUD: commands that go to the
// web or hand the task on. An empty reasoning is replaced by the command's own
// default.

#include <string>
#include <string_view>

#include "engine/action_parsing/element_resolver.hpp"
#include "engine/action_parsing/parsed_action.hpp"

namespace engine::action_parsing {

// "URL:3:https://example.com": navigate through element 3 (the address bar). The
// address is everything after the number's colon, exactly as written.
ParsedAction parse_url_command(std::string_view command, std::string reasoning,
                               const ElementResolver& resolver);

// "GOOGLE_SEARCH:query"
ParsedAction parse_google_search_command(std::string_view command, std::string reasoning);

// "FETCH_PAGES:url,url": pieces that are not http(s) addresses are dropped.
ParsedAction parse_fetch_pages_command(std::string_view command, std::string reasoning);

// "DELEGATE_TO_CLOUD:brief": the brief may span lines. Only replies that start
// with it get here, always with a reasoning.
ParsedAction parse_delegate_to_cloud(std::string_view command, std::string reasoning);

}  // namespace engine::action_parsing
