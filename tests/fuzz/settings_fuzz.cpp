// Arbitrary text as the settings record the page sends. Reading either gives a
// record or an error text (no exception escapes); a record always turns into
// one row per key and a debug text.
#include "configuration/settings.hpp"
#include "fuzz_check.hpp"

namespace settings = configuration::settings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto record = settings::settings_from_json_text(fuzz::as_text(data, size));
    if (!record) {
        FUZZ_CHECK(!record.error().empty());
        return 0;
    }
    FUZZ_CHECK(settings::setting_rows(*record).size() == 17);
    (void)settings::debug_text(*record);
    return 0;
}
