#pragma once
// What the action language reads of the latest observation: the element behind a
// display number or a path, whether a typing target is a secure field, and the
// current application state. The step loop answers these
// from the engine's element cache (get_element_by_index_public and
// get_current_app_state of engine::automation_agent_engine); tests pass a fake.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/types/app_state.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/actionable_element.hpp"

namespace engine::action_parsing {

using window_details_collector::macos::macos_action_detector_engine::ActionableElement;

class ElementResolver {
public:
    virtual ~ElementResolver() = default;

    // The element shown under `display_number` (counted from 1); none when the
    // number names no element of the latest list.
    virtual std::optional<ActionableElement> element_by_index(std::size_t display_number) const = 0;

    // The element of the latest list whose path is `path`; none when no element has it.
    virtual std::optional<ActionableElement> element_by_path(std::string_view path) const = 0;

    // Whether keys typed for `path` of the application (none: for its focused
    // element) may go into a secure (password) field: the element aimed at, or
    // the one with the focus, where keys land when the aimed one cannot take it.
    // The step loop asks the desktop, which finds the element as typing does (a
    // label, a loose path) and knows the focus; this default reads the element
    // of the latest list with exactly that path.
    virtual bool is_secure_target(std::string_view app_name, std::optional<std::string_view> path) const;

    // The latest observed application state; none before one is stored.
    virtual std::optional<types::AppState> current_app_state() const = 0;

    // That state's application name (empty when it names none); none before a
    // state is stored. A resolver that holds the state overrides this to read
    // the name without copying the whole state.
    virtual std::optional<std::string> current_app_name() const {
        auto state = current_app_state();
        if (!state) return std::nullopt;
        return state->active_app.value_or(std::string{});
    }
};

}  // namespace engine::action_parsing
