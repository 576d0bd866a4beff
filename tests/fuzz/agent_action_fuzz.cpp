// Arbitrary text as the model's decided action: read as an action or refused
// with a text, and any action read has a debug text, whatever bytes it holds.
#include "engine/types/agent_action.hpp"
#include "fuzz_check.hpp"

namespace types = engine::types;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto action = types::agent_action_from_json_text(fuzz::as_text(data, size));
    if (!action) {
        FUZZ_CHECK(!action.error().empty());
        return 0;
    }
    FUZZ_CHECK(!types::debug_text(*action).empty());
    return 0;
}
