/*
 * Checks the speech side's activation state: which tokens the token-taking exports accept, how
 * initialize and terminate log and hand out tokens, how platform failures during initialize are
 * contained, the prosody support query, and a race of queries against repeated terminate and
 * initialize. A table of refusals pairs each token-taking export with its neutral result and
 * expected last log line, and expectEveryExportRefuses runs the whole table against one token that
 * is not current. Every test builds its own TestLibrary, so no activation carries over between
 * tests.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <thread>

#include "doubles/platform_errors.hpp"
#include "support/test_library.hpp"

namespace ostrevan::testing {
namespace {

using doubles::SpeechOperation;

// Every export that takes a token, called with one that is not valid: what it must log and return.
struct Refusal {
    const char* name;
    // Calls the export and checks its neutral result with gtest assertions of its own.
    std::function<void(TestLibrary&, Token)> callAndCheckResult;
    // Built from the token because speak's line includes the token as printed by pointerText.
    std::function<Text(Token)> message;
};

// For refusal lines that do not depend on the token.
std::function<Text(Token)> fixed(const char16_t* message) {
    return [message](Token) { return Text(message); };
}

const std::vector<Refusal>& refusals() {
    // A function-local static, built on first use and shared by every test.
    static const std::vector<Refusal> table{
        {"terminate", [](TestLibrary& lib, Token token) { lib.speech.terminate(token); },
         fixed(u"ocSpeech_terminate error")},
        {"speak", [](TestLibrary& lib, Token token) { lib.speech.speak(token, u"<speak/>"); },
         [](Token token) { return u"speak error: invalid token" + pointerText(token); }},
        {"getVoices",
         [](TestLibrary& lib, Token token) {
             // Even when refused, getVoices returns an allocated empty string rather than null,
             // and taking it keeps the TestLibrary destructor from finding a string left
             // outstanding.
             char16_t* voices = lib.speech.getVoices(token);
             ASSERT_NE(voices, nullptr);
             EXPECT_EQ(lib.strings.take(voices), u"");
         },
         fixed(u"voices error")},
        {"getCurrentVoiceId",
         [](TestLibrary& lib, Token token) {
             // Id and language come back as empty texts, never as null pointers.
             const char16_t* id = lib.speech.getCurrentVoiceId(token);
             ASSERT_NE(id, nullptr);
             EXPECT_EQ(Text(id), u"");
         },
         fixed(u"ocSpeech_getCurrentVoiceId error")},
        {"getCurrentVoiceLanguage",
         [](TestLibrary& lib, Token token) {
             const char16_t* language = lib.speech.getCurrentVoiceLanguage(token);
             ASSERT_NE(language, nullptr);
             EXPECT_EQ(Text(language), u"");
         },
         fixed(u"ocSpeech_getCurrentVoiceLanguage error")},
        {"setVoice", [](TestLibrary& lib, Token token) { lib.speech.setVoice(token, 0); },
         fixed(u"ocSpeech_setVoice error")},
        {"getPitch",
         [](TestLibrary& lib, Token token) { EXPECT_EQ(lib.speech.prosody(token, Prosody::Pitch), 0.0); },
         fixed(u"ocSpeech_getPitch error")},
        {"setPitch", [](TestLibrary& lib, Token token) { lib.speech.setProsody(token, Prosody::Pitch, 2.0); },
         fixed(u"ocSpeech_setPitch error")},
        {"getVolume",
         [](TestLibrary& lib, Token token) { EXPECT_EQ(lib.speech.prosody(token, Prosody::Volume), 0.0); },
         fixed(u"ocSpeech_getVolume error")},
        {"setVolume", [](TestLibrary& lib, Token token) { lib.speech.setProsody(token, Prosody::Volume, 0.5); },
         fixed(u"ocSpeech_setVolume error")},
        {"getRate",
         [](TestLibrary& lib, Token token) { EXPECT_EQ(lib.speech.prosody(token, Prosody::Rate), 0.0); },
         fixed(u"ocSpeech_getRate error")},
        {"setRate", [](TestLibrary& lib, Token token) { lib.speech.setProsody(token, Prosody::Rate, 3.0); },
         fixed(u"ocSpeech_setRate error")},
    };
    return table;
}

// The one line each refusal writes is the last line; terminate writes its own line first.
void expectEveryExportRefuses(TestLibrary& lib, Token token) {
    for (const Refusal& refusal : refusals()) {
        SCOPED_TRACE(refusal.name);
        // Cleared before each export so that lines.back() is that export's own line.
        lib.log.clear();
        refusal.callAndCheckResult(lib, token);
        const auto lines = lib.log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().message, refusal.message(token));
        EXPECT_EQ(lines.back().level, LogLevel::Error);
    }
    // Draining first lets any callback a refused speak might have queued arrive before all() is
    // read.
    lib.queue.drain();
    EXPECT_TRUE(lib.speechCalls.all().empty()) << "a refused token never reaches the callback";
}

TEST(SpeechState, TokensThatAreNotCurrentAreRefusedByEveryExport) {
    TestLibrary lib;
    // Only its address is used, as a pointer the library never issued; the value is never read.
    int never;
    expectEveryExportRefuses(lib, nullptr);
    expectEveryExportRefuses(lib, &never);

    const Token first = lib.speech.initialize(lib.speechCalls.callback());
    ASSERT_NE(first, nullptr);
    // The same null and foreign pointers stay refused while a real activation is current.
    expectEveryExportRefuses(lib, nullptr);
    expectEveryExportRefuses(lib, &never);
}

TEST(SpeechState, InitializeTerminateInitializeGivesANewTokenAndRefusesTheOld) {
    TestLibrary lib;
    const Token first = lib.speech.initialize(lib.speechCalls.callback());
    lib.speech.terminate(first);
    expectEveryExportRefuses(lib, first);

    const Token second = lib.speech.initialize(lib.speechCalls.callback());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // The old token stays refused even though the state is active again under the second token.
    expectEveryExportRefuses(lib, first);

    lib.log.clear();
    // The new token works: reading pitch expects 1.0 and writes no line.
    EXPECT_EQ(lib.speech.prosody(second, Prosody::Pitch), 1.0);
    EXPECT_TRUE(lib.messages().empty());
}

TEST(SpeechState, NoTokenIsEverIssuedTwice) {
    TestLibrary lib;
    std::set<Token> tokens;
    // Fifty initialize and terminate cycles; std::set::insert reports false for any token handed
    // out twice.
    for (int i = 0; i < 50; ++i) {
        const Token token = lib.speech.initialize(lib.speechCalls.callback());
        ASSERT_NE(token, nullptr);
        EXPECT_TRUE(tokens.insert(token).second) << "token issued again after " << i << " activations";
        lib.speech.terminate(token);
    }
}

TEST(SpeechState, SecondInitializeIsRefusedAndTheFirstActivationStays) {
    TestLibrary lib;
    // Shares the library's thread numbering, so both recorders tag threads alike.
    SpeechCalls secondCalls(lib.threads);
    const Token first = lib.speech.initialize(lib.speechCalls.callback());
    lib.log.clear();

    // The second initialize returns null and logs four lines, and the first token still speaks:
    // its callback gets one call within waitFor's five seconds, while the second callback gets
    // none after draining.
    EXPECT_EQ(lib.speech.initialize(secondCalls.callback()), nullptr);
    EXPECT_EQ(lib.messages(), (std::vector<Text>{u"ocSpeech_initialize", u"Activating",
                                                 u"Unable to activate if not terminated.", u"Unable to initialize."}));

    lib.speech.speak(first, u"still mine");
    EXPECT_EQ(lib.speechCalls.waitFor(1).size(), 1u);
    lib.queue.drain();
    EXPECT_TRUE(secondCalls.all().empty());
}

TEST(SpeechState, InitializeAndTerminateWriteTheirLines) {
    TestLibrary lib;
    // With contract 6.0 appended silence is supported, which gives the third expected line.
    lib.speechPlatform.setContractVersion(6, 0);
    const Token token = lib.speech.initialize(lib.speechCalls.callback());
    lib.speech.terminate(token);

    const auto lines = lib.log.lines();
    const std::vector<std::pair<Text, Text>> expected{
        {u"ocSpeech_initialize", u"ocSpeech_initialize"},
        {u"OcSpeechState::activate", u"Activating"},
        {u"preventEndUtteranceSilence_", u"AppendedSilence supported"},
        {u"ocSpeech_terminate", u"ocSpeech_terminate, token: " + pointerText(token)},
        {u"OcSpeechState::terminate", u"Terminating"},
    };
    // Every line must be Info level and carry the library's source path; source and function come
    // from parseLogLine splitting the host's line text.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].function, expected[i].first);
        EXPECT_EQ(lines[i].message, expected[i].second);
        EXPECT_EQ(lines[i].level, LogLevel::Info);
        EXPECT_EQ(lines[i].source, u"src/core/oneCoreSpeech.cpp");
    }
    // front() is the synthesizer the activation created; the double records whether minimal
    // appended silence was set on it.
    EXPECT_TRUE(lib.speechPlatform.synthesizers().front()->hasMinimalAppendedSilence());
}

TEST(SpeechState, WithoutContractSixTheTrailingSilenceStaysAndInitializeSucceeds) {
    TestLibrary lib;
    // 5.9 is below 6, so the line says not supported and the trailing silence is left as it was,
    // yet initialize still returns a token.
    lib.speechPlatform.setContractVersion(5, 9);
    EXPECT_NE(lib.speech.initialize(lib.speechCalls.callback()), nullptr);
    EXPECT_EQ(lib.messages().back(), u"AppendedSilence not supported");
    EXPECT_FALSE(lib.speechPlatform.synthesizers().front()->hasMinimalAppendedSilence());
}

TEST(SpeechState, TerminateTwiceOrWithNullChangesNothing) {
    TestLibrary lib;
    const Token token = lib.speech.initialize(lib.speechCalls.callback());
    lib.speech.terminate(token);
    lib.log.clear();

    lib.speech.terminate(token);
    lib.speech.terminate(nullptr);
    EXPECT_EQ(lib.messages(),
              (std::vector<Text>{u"ocSpeech_terminate, token: " + pointerText(token), u"ocSpeech_terminate error",
                                 u"ocSpeech_terminate, token: " + Text(sizeof(void*) * 2, u'0'),
                                 u"ocSpeech_terminate error"}));
    // Neither refused terminate disturbed the terminated state, so a new activation still
    // succeeds.
    EXPECT_NE(lib.speech.initialize(lib.speechCalls.callback()), nullptr);
}

TEST(SpeechState, ANullCallbackLeavesTheStateTerminated) {
    TestLibrary lib;
    EXPECT_EQ(lib.speech.initialize(nullptr), nullptr);
    // A null callback makes the activation fail before any synthesizer is created, and a later
    // initialize with a real callback works and reads rate 1.0.
    EXPECT_EQ(lib.messages(), (std::vector<Text>{u"ocSpeech_initialize", u"Activating", u"Activating failed",
                                                 u"Unable to initialize."}));
    EXPECT_TRUE(lib.speechPlatform.synthesizers().empty());

    const Token token = lib.speech.initialize(lib.speechCalls.callback());
    EXPECT_NE(token, nullptr);
    EXPECT_EQ(lib.speech.prosody(token, Prosody::Rate), 1.0);
}

TEST(SpeechState, PlatformFailuresDuringInitializeAreContained) {
    const struct {
        const char* name;
        SpeechOperation failing;
        bool tokenIssued;
    } cases[] = {
        {"synthesizer", SpeechOperation::CreateSynthesizer, false},
        {"contract query", SpeechOperation::ContractQuery, true},
        {"appended silence", SpeechOperation::AppendedSilence, true},
    };
    // Only a failing synthesizer creation withholds the token; a failing contract query or
    // appended silence step is logged and the activation goes on.
    for (const auto& [name, failing, tokenIssued] : cases) {
        SCOPED_TRACE(name);
        TestLibrary lib;
        // Contract 6.0 makes sure the appended silence step is reached.
        lib.speechPlatform.setContractVersion(6, 0);
        lib.speechPlatform.fail(failing, platformFailure(doubles::kInvalidArgument, u"The parameter is incorrect."));

        const Token token = lib.speech.initialize(lib.speechCalls.callback());
        EXPECT_EQ(token != nullptr, tokenIssued);
        const auto lines = lib.log.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().message, u"Error -2147024809: The parameter is incorrect.");
        EXPECT_EQ(lines.back().level, LogLevel::Error);

        // Whatever failed, the library can still be activated or terminated afterwards.
        lib.speechPlatform.succeed(failing);
        if (token) {
            lib.speech.terminate(token);
            EXPECT_EQ(lib.messages().back(), u"Terminating");
        } else {
            EXPECT_NE(lib.speech.initialize(lib.speechCalls.callback()), nullptr);
        }
    }
}

TEST(SpeechState, ProsodySupportFollowsContractFiveWithoutLockOrLine) {
    const struct {
        std::uint16_t major;
        std::uint16_t minor;
        bool supported;
    } cases[] = {{4, 9, false}, {5, 0, true}, {7, 0, true}};
    for (const auto& [major, minor, supported] : cases) {
        TestLibrary lib;
        lib.speechPlatform.setContractVersion(major, minor);
        EXPECT_EQ(lib.speech.supportsProsodyOptions(), supported) << major << "." << minor;
        const Token token = lib.speech.initialize(lib.speechCalls.callback());
        lib.speech.terminate(token);
        // The query is repeated after an activation has come and gone, and with the log cleared
        // first, the empty messages show that it writes no line.
        lib.log.clear();
        EXPECT_EQ(lib.speech.supportsProsodyOptions(), supported);
        EXPECT_TRUE(lib.messages().empty());
    }

    TestLibrary lib;
    // A query exception makes the answer false and writes one line naming the export.
    lib.speechPlatform.fail(SpeechOperation::ContractQuery, std::make_exception_ptr(std::runtime_error("no metadata")));
    EXPECT_FALSE(lib.speech.supportsProsodyOptions());
    EXPECT_EQ(lib.messages(), std::vector<Text>{u"Exception in ocSpeech_supportsProsodyOptions: no metadata"});
}

TEST(SpeechState, QueriesAndSpeechRaceActivationAndTermination) {
    TestLibrary lib;
    lib.speechPlatform.setVoices({{u"a", u"en-US", u"A"}, {u"b", u"de-DE", u"B"}});
    std::atomic<Token> current{lib.speech.initialize(lib.speechCalls.callback())};
    std::atomic<bool> stop{false};

    // Three host threads call the token-taking exports with whatever token was last published,
    // while the main thread terminates and reinitializes 40 times.
    std::vector<std::thread> hosts;
    for (int i = 0; i < 3; ++i) {
        hosts.emplace_back([&] {
            for (int round = 0; !stop; ++round) {
                // This token may have been terminated already; calls with it are then refused.
                const Token token = current.load();
                lib.speech.setProsody(token, Prosody::Pitch, 1.5);
                lib.speech.prosody(token, Prosody::Pitch);
                lib.speech.setVoice(token, 1);
                lib.speech.getCurrentVoiceId(token);
                lib.strings.take(lib.speech.getVoices(token));
                // Speaks only every eighth round.
                if (round % 8 == 0) lib.speech.speak(token, u"race");
            }
        });
    }
    // Terminate may time out while deliveries keep the lock shared; the activation then stays.
    int activations = 0;
    for (int i = 0; i < 40; ++i) {
        lib.speech.terminate(current.load());
        // current changes only when initialize succeeds, so the host threads keep using the
        // activation that stayed.
        if (const Token next = lib.speech.initialize(lib.speechCalls.callback())) {
            current = next;
            ++activations;
        }
    }
    // The hosts stop before the queue is drained, so no speech is queued after drain returns.
    stop = true;
    for (auto& host : hosts) host.join();
    lib.queue.drain();
    EXPECT_GT(activations, 0);
    // Every delivered call had a non-null audio buffer, even while activations came and went.
    for (const SpeechCall& call : lib.speechCalls.all()) EXPECT_TRUE(call.audio.has_value());
}

}  // namespace
}  // namespace ostrevan::testing
