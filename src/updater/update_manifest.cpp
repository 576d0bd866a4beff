#include "updater/update_manifest.hpp"

#include <fmt/format.h>

#include "core/json_parse.hpp"
#include "core/time.hpp"

namespace updater::update_manifest {
namespace {

// An optional text member: absent and null give none; any other kind fails.
core::Result<std::optional<std::string>> optional_text(const nlohmann::json& manifest, const char* key) {
    const auto member = manifest.find(key);
    if (member == manifest.end() || member->is_null()) return std::optional<std::string>();
    if (!member->is_string()) return core::fail(fmt::format("The update manifest's {} is not text", key));
    return std::optional<std::string>(member->get<std::string>());
}

// "2026-05-01T12:00:00.5+02:00" -> "2026-05-01 12:00:00.5 +02:00"; "Z" is "+00:00".
core::Result<std::string> release_date(const std::string& text) {
    // An RFC 3339 time (the parse also takes SQLite's form, which has a blank and no offset).
    if (!core::time::parse(text) || text[10] == ' ')
        return core::fail(fmt::format("The update manifest's pub_date is not a time: {}", text));
    const std::string clock = text.substr(11);
    const auto offset_at = clock.find_first_of("Zz+-");
    const bool utc = clock[offset_at] == 'Z' || clock[offset_at] == 'z';
    return fmt::format("{} {} {}", text.substr(0, 10), clock.substr(0, offset_at),
                       utc ? "+00:00" : clock.substr(offset_at));
}

// The entry of this build's platform; other platforms are not looked at.
core::Result<std::optional<UpdatePackage>> platform_package(const nlohmann::json& manifest) {
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || platforms->is_null()) return std::optional<UpdatePackage>();
    if (!platforms->is_object()) return core::fail("The update manifest's platforms is not an object");
    const auto entry = platforms->find(kPlatform);
    if (entry == platforms->end()) return std::optional<UpdatePackage>();
    if (!entry->is_object()) return core::fail(fmt::format("The update manifest's {} is not an object", kPlatform));
    auto url = TRY(optional_text(*entry, "url"));
    auto signature = TRY(optional_text(*entry, "signature"));
    if (!url || url->empty() || !signature || signature->empty())
        return core::fail(fmt::format("The update manifest's {} needs a url and a signature", kPlatform));
    return std::optional<UpdatePackage>(UpdatePackage{.url = std::move(*url), .signature = std::move(*signature)});
}

}  // namespace

core::Result<UpdateOffer> parse_manifest(std::string_view text) {
    const auto manifest = TRY(core::json_parse::parse_refusing_duplicates(text));
    if (!manifest.is_object()) return core::fail("The update manifest is not a JSON object");
    auto version = TRY(optional_text(manifest, "version"));
    if (version && version->starts_with('v')) version->erase(0, 1);
    if (!version || version->empty()) return core::fail("The update manifest names no version");
    UpdateOffer offer{.version = std::move(*version),
                      .date = std::nullopt,
                      .body = TRY(optional_text(manifest, "notes")),
                      .package = TRY(platform_package(manifest))};
    if (auto date = TRY(optional_text(manifest, "pub_date"))) offer.date = TRY(release_date(*date));
    return offer;
}

}  // namespace updater::update_manifest
