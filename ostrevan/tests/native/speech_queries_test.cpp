/*
 * Checks the speech side's queries on an active token against a scripted platform: the voice list
 * string, choosing a voice by index, the current voice's id and language texts, and prosody
 * values. Each test activates through the fixture, which clears the log afterwards, so only lines
 * written by the queries themselves are checked. Failures injected into the platform must give a
 * neutral result, an empty text or 0.0, and one error line per failing call.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "doubles/platform_errors.hpp"
#include "support/test_library.hpp"

namespace ostrevan::testing {
namespace {

using doubles::SpeechOperation;

// The second voice has ':' and '|' in its id and name, the same characters the list puts between
// fields and between voices, so the list test shows they pass through unchanged.
const std::vector<Voice> kThreeVoices{
    {u"MSTTS_V110_enUS_A", u"en-US", u"Voice A"},
    {u"id:with|separators", u"de-DE", u"Voice: B | deutsch"},
    {u"MSTTS_V110_frFR_C", u"fr-FR", u"Voice C"},
};

class SpeechQueries : public ::testing::Test {
protected:
    // Voices are set before initialize so the activation sees them, and the log is cleared after
    // it so the initialize lines do not count against a test that expects no messages.
    Token activate(std::vector<Voice> voices) {
        lib.speechPlatform.setVoices(std::move(voices));
        const Token token = lib.speech.initialize(lib.speechCalls.callback());
        lib.log.clear();
        return token;
    }

    TestLibrary lib;
};

TEST_F(SpeechQueries, VoicesAreListedInOrderWithSeparatorsUnescaped) {
    const struct {
        const char* name;
        std::vector<Voice> voices;
        Text list;
    } cases[] = {
        {"none", {}, u""},
        {"one", {kThreeVoices[0]}, u"MSTTS_V110_enUS_A:en-US:Voice A"},
        {"three",
         kThreeVoices,
         u"MSTTS_V110_enUS_A:en-US:Voice A|id:with|separators:de-DE:Voice: B | deutsch|MSTTS_V110_frFR_C:fr-FR:"
         u"Voice C"},
    };
    // Each case terminates its token so that the next initialize is accepted. The expected list
    // joins "id:language:name" entries with '|', and no voices gives an empty string.
    for (const auto& [name, voices, list] : cases) {
        SCOPED_TRACE(name);
        lib.speechPlatform.setVoices(voices);
        const Token token = lib.speech.initialize(lib.speechCalls.callback());
        // getVoices returns a string from the tracking allocator; take frees it and throws if the
        // string is not one of its own.
        EXPECT_EQ(lib.strings.take(lib.speech.getVoices(token)), list);
        lib.speech.terminate(token);
    }
}

TEST_F(SpeechQueries, SetVoiceChoosesByPositionInTheVoiceList) {
    const Token token = activate(kThreeVoices);
    for (std::uint32_t index = 0; index < kThreeVoices.size(); ++index) {
        lib.speech.setVoice(token, index);
        EXPECT_EQ(Text(lib.speech.getCurrentVoiceId(token)), kThreeVoices[index].id);
        EXPECT_EQ(Text(lib.speech.getCurrentVoiceLanguage(token)), kThreeVoices[index].language);
    }
    EXPECT_TRUE(lib.messages().empty());
}

// Index 3 is one past the last of three voices, so the platform double's bounds error becomes the
// only line, and index 1, chosen before, stays current.
TEST_F(SpeechQueries, AnIndexBeyondTheListIsRefusedByThePlatformAndChangesNothing) {
    const Token token = activate(kThreeVoices);
    lib.speech.setVoice(token, 1);
    lib.speech.setVoice(token, 3);
    EXPECT_EQ(lib.messages(), std::vector<Text>{u"Error -2147483637: " + Text(doubles::kBoundsMessage)});
    EXPECT_EQ(Text(lib.speech.getCurrentVoiceId(token)), kThreeVoices[1].id);
}

TEST_F(SpeechQueries, CurrentVoiceTextsStayReadableAfterTheVoiceChanges) {
    const Token token = activate(kThreeVoices);
    // This pointer is held across setVoice: the test requires it to still read the first voice's
    // id after the voice changes.
    const char16_t* firstId = lib.speech.getCurrentVoiceId(token);
    lib.speech.setVoice(token, 2);
    EXPECT_EQ(Text(lib.speech.getCurrentVoiceId(token)), kThreeVoices[2].id);
    EXPECT_EQ(Text(firstId), kThreeVoices[0].id);
}

TEST_F(SpeechQueries, ProsodyValuesPassUnchangedBothWays) {
    const Token token = activate(kThreeVoices);
    for (const Prosody option : {Prosody::Pitch, Prosody::Volume, Prosody::Rate}) {
        // Zero, negative and very large values show the library forwards values without clamping
        // or scaling them.
        for (const double value : {0.0, 0.37, 2.5, -1.0, 1e9}) {
            lib.speech.setProsody(token, option, value);
            EXPECT_EQ(lib.speech.prosody(token, option), value);
        }
    }
    EXPECT_TRUE(lib.messages().empty());
}

TEST_F(SpeechQueries, PlatformFailuresGiveTheNeutralResultAndOneLine) {
    const Token token = activate(kThreeVoices);
    const auto refused = platformFailure(doubles::kInvalidArgument, u"The parameter is incorrect.");
    const Text line = u"Error -2147024809: The parameter is incorrect.";

    // A failure stays set for later calls, so both the id read and the language read below fail on
    // CurrentVoice.
    lib.speechPlatform.fail(SpeechOperation::InstalledVoices, refused);
    EXPECT_EQ(lib.strings.take(lib.speech.getVoices(token)), u"");
    lib.speechPlatform.fail(SpeechOperation::CurrentVoice, refused);
    EXPECT_EQ(Text(lib.speech.getCurrentVoiceId(token)), u"");
    EXPECT_EQ(Text(lib.speech.getCurrentVoiceLanguage(token)), u"");
    lib.speechPlatform.fail(SpeechOperation::ReadProsody, refused);
    EXPECT_EQ(lib.speech.prosody(token, Prosody::Volume), 0.0);
    lib.speechPlatform.fail(SpeechOperation::WriteProsody, std::make_exception_ptr(std::range_error("too loud")));
    lib.speech.setProsody(token, Prosody::Volume, 7.0);

    const auto lines = lib.log.lines();
    // Five lines, in order: getVoices, the id read, the language read, the volume read, then the
    // volume write. The first four are PlatformErrors and share one text; the fifth is a
    // std::range_error, logged with the export's name and its what() text.
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].message, line);
    EXPECT_EQ(lines[0].function, u"ocSpeech_getVoices");
    EXPECT_EQ(lines[3].function, u"ocSpeech_getVolume");
    EXPECT_EQ(lines[4].message, u"Exception in ocSpeech_setVolume: too loud");
    for (const LogLine& entry : lines) EXPECT_EQ(entry.level, LogLevel::Error);
}

}  // namespace
}  // namespace ostrevan::testing
