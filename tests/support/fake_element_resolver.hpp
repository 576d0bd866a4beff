#pragma once
// An element list and application state held in memory, answering the action
// language's lookups as the engine's element cache does: display number N is the
// N-th element, 0 and numbers past the end are none.
//   auto resolver = test_support::FakeElementResolver::numbered(12, "Safari");
//   resolver.element_by_index(4)->path == "AXButton:Item 4"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/action_parsing/element_resolver.hpp"

namespace test_support {

class FakeElementResolver final : public engine::action_parsing::ElementResolver {
public:
    using ActionableElement = engine::action_parsing::ActionableElement;

    FakeElementResolver(std::vector<ActionableElement> elements, std::optional<engine::types::AppState> state)
        : elements_(std::move(elements)), state_(std::move(state)) {}

    // Buttons "Item 1" ... "Item {count}" with the paths "AXButton:Item {n}", in a
    // state whose application is `app_name` (a state without one for none).
    static FakeElementResolver numbered(std::size_t count, std::optional<std::string> app_name) {
        std::vector<ActionableElement> elements;
        for (std::size_t n = 1; n <= count; ++n) {
            ActionableElement element;
            element.role = "AXButton";
            element.title = "Item " + std::to_string(n);
            element.path = "AXButton:" + element.title;
            elements.push_back(std::move(element));
        }
        engine::types::AppState state;
        state.active_app = std::move(app_name);
        return {std::move(elements), std::move(state)};
    }

    // The same elements, but no application state at all.
    FakeElementResolver without_state() const { return {elements_, std::nullopt}; }

    std::optional<ActionableElement> element_by_index(std::size_t display_number) const override {
        if (display_number == 0 || display_number > elements_.size()) return std::nullopt;
        return elements_[display_number - 1];
    }

    std::optional<ActionableElement> element_by_path(std::string_view path) const override {
        for (const auto& element : elements_)
            if (element.path == path) return element;
        return std::nullopt;
    }

    std::optional<engine::types::AppState> current_app_state() const override { return state_; }

    const std::vector<ActionableElement>& elements() const { return elements_; }

private:
    std::vector<ActionableElement> elements_;
    std::optional<engine::types::AppState> state_;
};

}  // namespace test_support
