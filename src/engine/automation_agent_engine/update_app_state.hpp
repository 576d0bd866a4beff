#pragma once
// The observe stage of a step: reads the front application, forces a refresh of
// its accessibility tree when it shows too few elements, renders the elements
// the model sees, fills the element cache, adds the word processor's document
// overview or the spreadsheet's context, records a screen state and stores the
// result in APP_STATE. No failure of the operations it relies on ends it.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/guarded.hpp"
#include "engine/run_context.hpp"
#include "engine/types/app_state.hpp"

namespace engine::automation_agent_engine {

// Pages (application name, window title) already reloaded by a forced refresh:
// each is reloaded once, so a page that simply has few elements is not reloaded
// at every step.
core::Guarded<std::set<std::pair<std::string, std::string>>>& RELOADED_PAGES();

// Observes the front application and returns the new state (also stored in
// APP_STATE, with the action history it held before). Waits on the run's clock.
types::AppState update_app_state(const RunContext& run);

// Lets a browser page rebuild its accessibility tree: brings the browser to the
// front and reloads the page (cmd+r), once per page. Any other application, or a
// page reloaded before, gets the settling pause only: there cmd+r (Control+R
// off macOS) means search, reply or something else.
void force_accessibility_refresh(const RunContext& run, const std::string& app_name,
                                 const std::string& window_title, const std::string& pid);

// The accessibility tree dump as the state keeps it: at most 1000 bytes of whole
// characters; none when empty.
std::optional<std::string> element_tree_for_state(std::string_view dump);

}  // namespace engine::automation_agent_engine
