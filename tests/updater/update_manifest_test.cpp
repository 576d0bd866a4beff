/*
 * Checks parse_manifest, which turns an update manifest's JSON text into an offer. The offer holds
 * a version with any leading "v" dropped, an optional publication time rewritten as "date time
 * +zone", optional notes, and this platform's package (url and signature) when the manifest lists
 * one. Anything it cannot read whole is refused with a message, and the refusal cases match on
 * part of that message.
 */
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
    // "2026-05-01T12:00:00Z" becomes "2026-05-01 12:00:00 +00:00", while a fractional second and a
    // +02:00 offset are kept as given. "v1.2.3" loses its "v", and absent or null notes both give
    // no body.
    const Case cases[] = {
        {R"({"version":"0.0.2","notes":"Fixes","pub_date":"2026-05-01T12:00:00Z","platforms":{}})", "0.0.2",
         "2026-05-01 12:00:00 +00:00", "Fixes"},
        {R"({"version":"v1.2.3","pub_date":"2026-05-01T14:30:00.5+02:00"})", "1.2.3",
         "2026-05-01 14:30:00.5 +02:00", std::nullopt},
        {R"({"version":"0.1.0","notes":null})", "0.1.0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto offer = parse_manifest(c.text);
        // ASSERT stops before offer-> is used on a failed result, and it prints that result's
        // error.
        ASSERT_TRUE(offer) << c.text << ": " << offer.error();
        EXPECT_EQ(offer->version, c.version) << c.text;
        EXPECT_EQ(offer->date, c.date) << c.text;
        EXPECT_EQ(offer->body, c.body) << c.text;
    }
}

TEST(UpdateManifest, TakesThePackageOfThisPlatformOnly) {
    // Of the two platform entries, the test expects the linux-x86_64 one to be taken as this
    // platform's package and the darwin one passed over.
    const auto offered = parse_manifest(
        R"({"version":"0.0.2","platforms":{"darwin-aarch64":{"url":"https://u/mac","signature":"m"},)"
        R"("linux-x86_64":{"url":"https://u/linux","signature":"c2ln"}}})");
    ASSERT_TRUE(offered) << offered.error();
    ASSERT_TRUE(offered->package);
    EXPECT_EQ(offered->package->url, "https://u/linux");
    EXPECT_EQ(offered->package->signature, "c2ln");

    // No platforms, empty platforms, or entries only for other platforms all give an offer without
    // a package. The windows entry has no signature and is still not refused, so only this
    // platform's entry is validated.
    for (const char* none : {R"({"version":"0.0.2"})", R"({"version":"0.0.2","platforms":{}})",
                             R"({"version":"0.0.2","platforms":{"windows-x86_64":{"url":"https://u/w"}}})"}) {
        const auto offer = parse_manifest(none);
        ASSERT_TRUE(offer) << none << ": " << offer.error();
        EXPECT_FALSE(offer->package) << none;
    }
}

TEST(UpdateManifest, RefusesWhatItCannotReadWhole) {
    // Refused inputs: text that is not JSON or not an object; a missing, empty or non-text
    // version; a duplicate field; notes or platforms of the wrong type; and a time without a zone.
    // A lone "v" counts as naming no version, since nothing remains once the "v" is dropped.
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
        {R"({"version":"0.0.2","platforms":[]})", "The update manifest's platforms is not an object"},
        {R"({"version":"0.0.2","platforms":{"linux-x86_64":"https://u/linux"}})",
         "The update manifest's linux-x86_64 is not an object"},
        {R"({"version":"0.0.2","platforms":{"linux-x86_64":{"url":"https://u/linux"}}})",
         "The update manifest's linux-x86_64 needs a url and a signature"},
        {R"({"version":"0.0.2","platforms":{"linux-x86_64":{"url":"https://u/l","signature":7}}})",
         "The update manifest's signature is not text"},
    };
    for (const auto& [text, failure] : cases) {
        const auto offer = parse_manifest(text);
        ASSERT_FALSE(offer) << text;
        // find means each expected text only has to appear in the error, so "parse error" and
        // "pub_date is not a time" match whatever else the message adds.
        EXPECT_NE(offer.error().find(failure), std::string::npos) << text << ": " << offer.error();
    }
}

}  // namespace
}  // namespace updater::update_manifest
