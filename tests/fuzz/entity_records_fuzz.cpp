// Arbitrary text as the JSON records the system reads from outside: the model's
// data extraction answer and the editable script of an automation. A script
// that reads, written out and read again, reads the same.
#include <nlohmann/json.hpp>

#include "core/json_parse.hpp"
#include "entity/automation.hpp"
#include "entity/task_extracted_data.hpp"
#include "fuzz_check.hpp"

namespace automation = entity::automation;

namespace {

nlohmann::ordered_json written(const automation::AutomationScript& script) {
    nlohmann::ordered_json out;
    to_json(out, script);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = core::json_parse::parse(fuzz::as_text(data, size));
    if (!parsed) return 0;
    const nlohmann::json& value = *parsed;

    (void)entity::task_extracted_data::data_extraction_response_from_json(value);

    const auto script = automation::automation_script_from_json(value);
    if (!script) return 0;
    const auto text = written(*script).dump();
    const auto again = automation::automation_script_from_json(nlohmann::json::parse(text));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(written(*again).dump() == text);
    return 0;
}
