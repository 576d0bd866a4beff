/*
 * Makes one planner call. The system prompt is built from the installed apps, the memory summary
 * and whether records were retrieved; the user message carries the prompt, the summary and the
 * retrieved text. The model is called with at most 1500 tokens, and the text of its reply goes to
 * read_planner_reply for the name and steps.
 */
#include "engine/script_generator/script_generator.hpp"

#include "engine/llm_providers/provider_selection.hpp"
#include "engine/llm_providers/service_label.hpp"
#include "engine/script_generator/module_log.hpp"
#include "engine/script_generator/planner_prompt.hpp"
#include "engine/script_generator/planner_reply.hpp"

namespace engine::script_generator {
namespace {

namespace selection = llm_providers::provider_selection;
using llm_providers::provider::Provider;

constexpr std::uint32_t kPlannerMaxTokens = 1500;

}  // namespace

core::Result<PlannerReply> ScriptGenerator::generate_nl_description_and_name_from_prompt(
    std::string_view prompt, std::string_view /*name*/, const std::vector<std::string>& installed_apps,
    const std::optional<std::string>& memory_summary,
    const std::optional<std::string>& retrieved_records, std::stop_token stop) const {
    const std::string system_prompt = planner_system_prompt(
        current_prompt_parts(installed_apps, memory_summary, retrieved_records.has_value()));
    const std::string user_message = planner_user_message(prompt, memory_summary, retrieved_records);

    // Only one api_choice value sets the subscription flag; the provider itself comes from
    // provider_for_choice.
    const selection::ModelAccess access{.provider = selection::provider_for_choice(api_choice_),
                                        .subscription = api_choice_ == "claude-subscription",
                                        .credential = api_key_};
    logger()->info("🔑 Using {} for NL description and name", llm_providers::service_label(access.provider));
    const auto reply = TRY(selection::call_llm_api(access, system_prompt, user_message, kPlannerMaxTokens,
                                                          std::move(stop)));
    return read_planner_reply(reply.text, prompt);
}

}  // namespace engine::script_generator
