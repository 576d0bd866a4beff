#pragma once
// The action language's view of the latest observation, answered from the
// engine's element cache and APP_STATE; whether a typing target is a secure
// field from the desktop, found as typing finds it.

#include "engine/action_parsing/element_resolver.hpp"

namespace engine::automation_agent_engine {

class ElementCacheResolver final : public action_parsing::ElementResolver {
public:
    std::optional<action_parsing::ActionableElement> element_by_index(
        std::size_t display_number) const override;
    std::optional<action_parsing::ActionableElement> element_by_path(std::string_view path) const override;
    bool is_secure_target(std::string_view app_name, std::optional<std::string_view> path) const override;
    std::optional<types::AppState> current_app_state() const override;
    std::optional<std::string> current_app_name() const override;
};

}  // namespace engine::automation_agent_engine
