#include "updater/update_manifest.hpp"

#include <gtest/gtest.h>

namespace updater::update_manifest {
namespace {

TEST(UpdateManifest, ReadsVersionDateAndNotes) {
    struct Case {
        const char* text;
        const char* version;
        std::optional<std::string> date;
        std::optional<std::string> body;
    };
    const Case cases[] = {
        {R"({"version":"0.0.2","notes":"Fixes","pub_date":"2026-05-01T12:00:00Z","platforms":{}})", "0.0.2",
         "2026-05-01 12:00:00 +00:00", "Fixes"},
        {R"({"version":"v1.2.3","pub_date":"2026-05-01T14:30:00.5+02:00"})", "1.2.3",
         "2026-05-01 14:30:00.5 +02:00", std::nullopt},
        {R"({"version":"0.1.0","notes":null})", "0.1.0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto offer = parse_manifest(c.text);
        ASSERT_TRUE(offer) << c.text << ": " << offer.error();
        EXPECT_EQ(offer->version, c.version) << c.text;
        EXPECT_EQ(offer->date, c.date) << c.text;
        EXPECT_EQ(offer->body, c.body) << c.text;
    }
}

TEST(UpdateManifest, RefusesWhatItCannotReadWhole) {
    const std::pair<const char*, const char*> cases[] = {
        {"<html>502 Bad Gateway</html>", "parse error"},
        {R"(["0.0.2"])", "The update manifest is not a JSON object"},
        {R"({"notes":"no version"})", "The update manifest names no version"},
        {R"({"version":"v"})", "The update manifest names no version"},
        {R"({"version":2})", "The update manifest's version is not text"},
        {R"({"version":"0.0.2","version":"9.9.9"})", "duplicate field `version`"},
        {R"({"version":"0.0.2","notes":["a"]})", "The update manifest's notes is not text"},
        {R"({"version":"0.0.2","pub_date":"yesterday"})",
         "The update manifest's pub_date is not a time: yesterday"},
        {R"({"version":"0.0.2","pub_date":"2026-05-01 12:00:00"})", "pub_date is not a time"},
    };
    for (const auto& [text, failure] : cases) {
        const auto offer = parse_manifest(text);
        ASSERT_FALSE(offer) << text;
        EXPECT_NE(offer.error().find(failure), std::string::npos) << text << ": " << offer.error();
    }
}

}  // namespace
}  // namespace updater::update_manifest
