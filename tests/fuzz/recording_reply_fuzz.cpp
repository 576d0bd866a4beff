// Arbitrary bytes as the model's answer to a recording: a script that parses
// again and holds no questions, or the invalid-JSON error; never a crash.
#include <nlohmann/json.hpp>

#include "engine/automation_summary_engine/reply.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace summary = engine::automation_summary_engine;
    const auto reply = fuzz::as_text(data, size);
    (void)summary::count_generalization_markers(reply);
    (void)summary::extract_suggested_questions(reply);
    const auto read = summary::read_recording_reply(reply);
    if (!read) {
        FUZZ_CHECK(read.error().starts_with("LLM returned invalid JSON: "));
        return 0;
    }
    const auto stored = nlohmann::json::parse(read->script, nullptr, false);
    FUZZ_CHECK(!stored.is_discarded());
    FUZZ_CHECK(!stored.is_object() || !stored.contains("suggested_questions"));
    FUZZ_CHECK(stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) == read->script);
    return 0;
}
