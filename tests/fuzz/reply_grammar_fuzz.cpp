// Arbitrary text as the executor model's reply, read against twelve numbered
// buttons: one action or a non-empty error text, and the same answer twice. An
// action made from a command line acts only on elements the list holds and
// explains itself (a memory save may end in an empty reasoning).
#include <set>
#include <string>
#include <string_view>

#include "engine/action_parsing/command_text.hpp"
#include "engine/action_parsing/module_log.hpp"
#include "engine/action_parsing/parse_agent_action.hpp"
#include "fuzz_check.hpp"
#include "support/fake_element_resolver.hpp"

namespace {

namespace parsing = engine::action_parsing;
using engine::types::ActionType;
using engine::types::AgentAction;

const test_support::FakeElementResolver& resolver() {
    static const auto resolver = test_support::FakeElementResolver::numbered(12, "Fuzz");
    return resolver;
}

const std::set<std::string, std::less<>>& known_paths() {
    static const auto paths = [] {
        std::set<std::string, std::less<>> paths;
        for (const auto& element : resolver().elements()) paths.insert(element.path);
        return paths;
    }();
    return paths;
}

bool names_known_paths(std::string_view joined) {
    for (auto path : parsing::split_all(joined, parsing::kListJoiner))
        if (!known_paths().contains(path)) return false;
    return true;
}

// Whether the reply, read as JSON the way the parser's last step reads it, is
// this very action: such an action holds whatever the JSON says.
bool is_json_form(std::string_view reply, const AgentAction& action) {
    const auto open = reply.find('{');
    const auto close = reply.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close)
        reply = reply.substr(open, close - open + 1);
    const auto decoded = engine::types::agent_action_from_json_text(reply);
    return decoded && *decoded == action;
}

bool acts_on_elements(ActionType type) {
    return type == ActionType::ClickElement || type == ActionType::TypeText ||
           type == ActionType::NavigateURL;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    parsing::logger()->set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply = fuzz::as_text(data, size);
    const auto parsed = parsing::parse_agent_action(reply, resolver());
    FUZZ_CHECK(parsed == parsing::parse_agent_action(reply, resolver()));
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().empty());
        return 0;
    }
    const auto& action = *parsed;
    if (is_json_form(reply, action)) return 0;

    if (acts_on_elements(action.action_type))
        FUZZ_CHECK(action.target_element && names_known_paths(*action.target_element));
    if (action.parameters) {
        const auto click = action.parameters->find("follow_up_click");
        FUZZ_CHECK(click == action.parameters->end() || known_paths().contains(click->second));
    }
    FUZZ_CHECK(!action.reasoning.empty() || action.action_type == ActionType::MemorySave);
    return 0;
}
