// Arbitrary text as the argument payload of a command call, decoded against one
// key of every kind, required and optional. Decoding gives the arguments or the
// failure text; an accepted settings record is also read the way the settings
// command reads it.
#include <nlohmann/json.hpp>

#include "commands/decode.hpp"
#include "configuration/settings.hpp"
#include "fuzz_check.hpp"

namespace {

using commands::Kind;

constexpr Kind kAllKinds[] = {
    Kind::Text,      Kind::Int64,        Kind::UInt64, Kind::Int32,    Kind::Flag,     Kind::TextList,
    Kind::Int32List, Kind::JsonList,     Kind::TextPairList, Kind::Json, Kind::Settings, Kind::AutomationScript,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto payload = commands::Payload::parse(fuzz::as_text(data, size));
    if (!payload) return 0;
    for (const Kind kind : kAllKinds) {
        for (const bool optional : {false, true}) {
            const commands::CommandDefinition spec{"fuzz", {{"a", kind, optional}}, commands::Runs::Ui, "nothing"};
            const auto args = commands::decode_args(spec, *payload);
            if (!args) {
                FUZZ_CHECK(args.error().starts_with("invalid args `a` for command `fuzz`: "));
                continue;
            }
            const auto given = args->find("a");
            FUZZ_CHECK(given != args->end() || optional);
            if (kind == Kind::Settings && given != args->end())
                (void)configuration::settings::settings_from_json(given->second);
        }
    }
    return 0;
}
