// Arbitrary bytes as the chat router model's reply and as a completion message
// made plain: an intent whose schedule stays in range, and plain text never
// longer than the markdown it came from.
#include <variant>

#include "configuration/state.hpp"
#include "engine/chat_bot/chat_intent.hpp"
#include "engine/telegram_bot/tg_send.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a database: "continue_task" finds no run.
    static configuration::state::AppState no_store;
    const auto text = fuzz::as_text(data, size);
    const auto intent = engine::chat_bot::parse_llm_intent(no_store, text);
    if (const auto* scheduled = std::get_if<engine::chat_bot::intent::ScheduledTask>(&intent)) {
        FUZZ_CHECK(scheduled->schedule.execution_hour <= 23);
        if (scheduled->schedule.recurrence_days)
            for (const auto day : *scheduled->schedule.recurrence_days) FUZZ_CHECK(day <= 6);
    }
    FUZZ_CHECK(!std::holds_alternative<engine::chat_bot::intent::ContinueTask>(intent));
    FUZZ_CHECK(engine::telegram_bot::strip_markdown(text).size() <= text.size());
    return 0;
}
