// Arbitrary bytes as the cloud service's status answer. Whatever the bytes: the
// reader answers with a record or an error text, and a record it reads keeps
// every step it was given and survives being read again from its own parts.
#include <nlohmann/json.hpp>

#include "engine/cloud_client/cloud_records.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const auto status = engine::cloud_client::read_status_response(bytes);
    if (!status) {
        FUZZ_CHECK(!status.error().empty());
        return 0;
    }
    const auto object = nlohmann::json::parse(bytes, nullptr, false);
    FUZZ_CHECK(object.is_object());
    const auto steps = object.find("steps");
    FUZZ_CHECK(status->steps.size() == (steps == object.end() || steps->is_null() ? 0 : steps->size()));
    FUZZ_CHECK(nlohmann::json(status->status) == object.at("status"));
    (void)status->is_terminal();
    (void)engine::cloud_client::read_start_response(bytes);
    (void)engine::cloud_client::read_dcv_connection_response(bytes);
    return 0;
}
