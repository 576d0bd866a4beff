#pragma once
// Pieces that the two decision prompts (incremental and stateless) share: which
// view of the front application they show, the numbered element lines, the
// browser tip and the closing request for one command.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

inline constexpr std::string_view kAgentWindowLine =
    "No actionable elements — you are viewing the Vestrel agent app. Use LaunchApp to open the correct "
    "application.\n";
inline constexpr std::string_view kSpreadsheetHint =
    "Use EXCEL_ commands to inspect and modify the spreadsheet (e.g. EXCEL_GET_STRUCTURE, EXCEL_TYPE, "
    "EXCEL_FORMAT_CELLS).\n";
inline constexpr std::string_view kNoElementsLine = "No actionable elements found\n";
inline constexpr std::string_view kBrowserTip =
    "\n💡 BROWSER TIP: If the Back button didn't work, the previous page may have opened in a NEW TAB.\n"
    "Look for tab elements (often AXRadioButton or similar) and click the previous tab to return.\n";
inline constexpr std::string_view kClosing =
    "\nProvide your next command with justification:\nFORMAT: COMMAND || JUSTIFICATION\n";

// What the elements section shows for the front application.
enum class ElementsView {
    AgentWindow,  // the agent's own window is in front: no elements, a hint to launch the right application
    Spreadsheet,  // the spreadsheet application: its summary and the EXCEL_ commands instead of elements
    List,         // anything else, also no application: the numbered element lines
};
ElementsView elements_view(const std::optional<std::string>& app_name);

// "📊 {summary}\n" when there is one, then the hint to use EXCEL_ commands.
void append_spreadsheet_view(std::string& out, const std::optional<std::string>& summary);

// The first `limit` lines: a heading line as "\n{}\n", an element line as
// "{n}. {line}\n" with its display number (element lines counted from 1), after
// `shown` has rewritten it.
void append_numbered_lines(std::string& out, const std::vector<std::string>& lines, std::size_t limit,
                           const std::function<std::string(const std::string&)>& shown);

// The newest action was a click that mentions "back" in a browser.
bool browser_tip_applies(const types::AppState& state);

}  // namespace engine::automation_agent_engine
