// Arbitrary bytes as a frame from a bridge client: a command or an error text,
// and the payload readers of the commands that take one never fail or crash.
#include <nlohmann/json.hpp>

#include "engine/remote_bridge/bridge_commands.hpp"
#include "engine/remote_bridge/bridge_messages.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace bridge = engine::remote_bridge;
    const auto command = bridge::read_bridge_command(fuzz::as_text(data, size));
    FUZZ_CHECK(command || !command.error().empty());
    if (!command) return 0;
    const auto start = bridge::read_execute_task(command->payload);
    FUZZ_CHECK(!start.automation_id || command->payload.is_object());
    (void)bridge::read_history_limit(command->payload);
    // Whatever a client sent comes back out as valid event text.
    const bridge::BridgeEvent echo{command->type, command->payload, "T"};
    FUZZ_CHECK(nlohmann::json::accept(echo.to_text()));
    return 0;
}
