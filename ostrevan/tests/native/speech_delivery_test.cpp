/*
 * Drives the speech entry points of TestLibrary against a scripted speech platform. speak queues
 * synthesis on lib.queue, and lib.speechCalls records each callback's audio, length, markers text
 * and thread. Tests cover delivery, failures, and the lock timeout around callbacks, terminate and
 * initialize. The fixture keeps one token initialised and clears the log afterwards, so only lines
 * written by the test itself are checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/markers.hpp"
#include "doubles/platform_errors.hpp"
#include "support/test_library.hpp"

namespace ostrevan::testing {
namespace {

using doubles::ScriptedSpeech;
using doubles::SpeechOperation;

// The script ignores the text and returns the same audio and markers every time.
doubles::SynthesisScript speechOf(std::vector<std::uint8_t> audio, std::vector<Marker> markers) {
    return [=](const Text&) -> std::expected<ScriptedSpeech, PlatformError> { return ScriptedSpeech{audio, markers}; };
}

// Markers are joined as name:time with '|' and no escaping, so separators inside names pass
// through unchanged. Negative and very large 64-bit times are printed as signed decimals.
TEST(Markers, AreJoinedInListOrderWithoutEscaping) {
    const struct {
        std::vector<Marker> markers;
        Text text;
    } cases[] = {
        {{}, u""},
        {{{u"a", 123}}, u"a:123"},
        {{{u"a", 123}, {u"b", 456}}, u"a:123|b:456"},
        {{{u"x|y:z", 0}, {u"", -5}}, u"x|y:z:0|:-5"},
        {{{u"late", 36'000'000'000'000}}, u"late:36000000000000"},
    };
    for (const auto& [markers, text] : cases) EXPECT_EQ(formatMarkers_(markers), text);
}

class SpeechDelivery : public ::testing::Test {
protected:
    void SetUp() override {
        token = lib.speech.initialize(lib.speechCalls.callback());
        lib.log.clear();
    }

    TestLibrary lib;
    Token token = nullptr;
};

// The length is the audio size in bytes. The markers text is present even when empty, and the
// audio bytes are compared only when there are any.
TEST_F(SpeechDelivery, AudioAndMarkersArriveOnceFromAWorkerThread) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> audio;
        std::vector<Marker> markers;
        Text markersText;
    } cases[] = {
        {"two bookmarks", {1, 2, 3, 4}, {{u"a", 123}, {u"b", 456}}, u"a:123|b:456"},
        {"no bookmarks", {9, 8, 7}, {}, u""},
        {"no audio", {}, {}, u""},
    };
    std::size_t expected = 0;
    for (const auto& [name, audio, markers, markersText] : cases) {
        SCOPED_TRACE(name);
        lib.speechPlatform.setSynthesis(speechOf(audio, markers));
        lib.speech.speak(token, u"<speak>text</speak>");
        const auto calls = lib.speechCalls.waitFor(++expected);
        ASSERT_EQ(calls.size(), expected);
        const SpeechCall& call = calls.back();
        ASSERT_TRUE(call.markers.has_value()) << "markers text is never NULL when audio comes";
        EXPECT_EQ(*call.markers, markersText);
        EXPECT_EQ(call.length, static_cast<std::int32_t>(audio.size()));
        if (!audio.empty()) {
            EXPECT_EQ(call.audio, audio);
        }
        EXPECT_NE(call.thread, lib.threads.current());
    }
    // After draining, the count is unchanged, so each speak called back once.
    lib.queue.drain();
    EXPECT_EQ(lib.speechCalls.all().size(), expected);
    EXPECT_TRUE(lib.messages().empty());
}

// The default synthesis echoes the text as UTF-16 bytes: "first" gives 5 × 2 = 10 and "second
// text" gives 11 × 2 = 22. The lengths are compared as a multiset because order is not fixed.
TEST_F(SpeechDelivery, EachSpeakGetsItsOwnAudio) {
    lib.speech.speak(token, u"first");
    lib.speech.speak(token, u"second text");
    const auto calls = lib.speechCalls.waitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    std::multiset<std::int32_t> lengths{calls[0].length, calls[1].length};
    EXPECT_EQ(lengths, (std::multiset<std::int32_t>{10, 22}));
}

// The buffer is overwritten, except its terminator, after speak returns. The synthesizer must
// still have received the original text, so speak copies it.
TEST_F(SpeechDelivery, TheHostMayReuseItsTextAsSoonAsSpeakReturns) {
    lib.speechPlatform.holdCompletions();
    char16_t ssml[] = u"<speak>one</speak>";
    lib.speech.speak(token, ssml);
    std::fill(std::begin(ssml), std::end(ssml) - 1, u'x');
    lib.queue.drain();
    EXPECT_EQ(lib.speechPlatform.synthesizers().front()->synthesizedTexts(), std::vector<Text>{u"<speak>one</speak>"});
}

// Each failure gives exactly one callback with null audio, length 0 and null markers. It also
// gives one line from function "speak", written on the worker thread.
TEST_F(SpeechDelivery, FailedSynthesisCallsBackOnceWithNothing) {
    const struct {
        const char* name;
        std::function<void(doubles::ScriptedSpeechPlatform&)> fail;
        Text line;
    } cases[] = {
        {"refused text",
         [](doubles::ScriptedSpeechPlatform& platform) {
             platform.setSynthesis([](const Text&) -> std::expected<ScriptedSpeech, PlatformError> {
                 // Shown signed in the log as -2147201021.
                 return std::unexpected(PlatformError{static_cast<std::int32_t>(0x80045003), u"Invalid SSML."});
             });
         },
         u"Error -2147201021: Invalid SSML."},
        {"synthesis cannot start",
         [](doubles::ScriptedSpeechPlatform& platform) {
             platform.fail(SpeechOperation::StartSynthesis,
                           platformFailure(doubles::kInvalidArgument, u"The parameter is incorrect."));
         },
         u"Error -2147024809: The parameter is incorrect."},
        {"library failure",
         [](doubles::ScriptedSpeechPlatform& platform) {
             // A standard exception is logged with its what() text. A non-standard one, like the
             // int 42 below, gets a generic line.
             platform.fail(SpeechOperation::StartSynthesis, std::make_exception_ptr(std::bad_alloc()));
         },
         u"Exception in OcSpeech::speak: std::bad_alloc"},
        {"unknown failure",
         [](doubles::ScriptedSpeechPlatform& platform) {
             platform.fail(SpeechOperation::StartSynthesis, std::make_exception_ptr(42));
         },
         u"Unexpected error in speak"},
    };
    for (const auto& [name, fail, line] : cases) {
        SCOPED_TRACE(name);
        TestLibrary fresh;
        const Token speaker = fresh.speech.initialize(fresh.speechCalls.callback());
        fail(fresh.speechPlatform);
        fresh.log.clear();

        fresh.speech.speak(speaker, u"<speak>");
        fresh.speechCalls.waitFor(1);
        fresh.queue.drain();
        const auto calls = fresh.speechCalls.all();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].audio.has_value());
        EXPECT_EQ(calls[0].length, 0);
        EXPECT_FALSE(calls[0].markers.has_value());
        const auto lines = fresh.log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, line);
        EXPECT_EQ(lines[0].function, u"speak");
        EXPECT_NE(lines[0].thread, fresh.threads.current());
    }
}

// When speak cannot start, it logs one line and never calls back. refuseWork(false) is reset
// before draining so the next case starts with a working queue.
TEST_F(SpeechDelivery, SpeakThatCannotStartWritesOneLineAndNeverCallsBack) {
    const struct {
        const char* name;
        std::function<void(TestLibrary&)> arrange;
        const char16_t* ssml;
        Text line;
    } cases[] = {
        {"no text", [](TestLibrary&) {}, nullptr, u"speak error: SSML text is NULL"},
        {"no worker",
         [](TestLibrary& lib) { lib.queue.refuseWork(true); },
         u"<speak/>",
         u"Error -2147024882: Not enough memory resources"},
    };
    for (const auto& [name, arrange, ssml, line] : cases) {
        SCOPED_TRACE(name);
        lib.log.clear();
        arrange(lib);
        lib.speech.speak(token, ssml);
        lib.queue.refuseWork(false);
        lib.queue.drain();
        EXPECT_EQ(lib.messages(), std::vector<Text>{line});
        EXPECT_TRUE(lib.speechCalls.all().empty());
    }
}

// Terminating before completion drops the callback. It leaves one Info line from
// protectedCallback_ that names the token.
TEST_F(SpeechDelivery, TerminateBeforeDeliveryDropsTheCallback) {
    lib.speechPlatform.holdCompletions();
    lib.speech.speak(token, u"never heard");
    lib.speech.terminate(token);
    lib.log.clear();

    lib.speechPlatform.releaseCompletions();
    lib.queue.drain();
    EXPECT_TRUE(lib.speechCalls.all().empty());
    const auto lines = lib.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, u"not calling CB, token: " + pointerText(token));
    EXPECT_EQ(lines[0].function, u"protectedCallback_");
    EXPECT_EQ(lines[0].level, LogLevel::Info);
}

// The callback blocks until `finish` is set, so terminate cannot take its lock. It must give up
// after at least kLockTimeout and log the attempt and the timeout.
TEST_F(SpeechDelivery, TerminateWaitsForARunningCallbackOnlyUpToTheLockTime) {
    std::promise<void> entered;
    std::promise<void> finish;
    std::shared_future<void> finished = finish.get_future().share();
    TestLibrary slow;
    const Token busy = slow.speech.initialize([&](const std::uint8_t*, std::int32_t, const char16_t*) {
        entered.set_value();
        finished.wait();
    });
    slow.speech.speak(busy, u"long callback");
    entered.get_future().wait();
    slow.log.clear();

    const auto started = std::chrono::steady_clock::now();
    slow.speech.terminate(busy);
    EXPECT_GE(std::chrono::steady_clock::now() - started, TestLibrary::kLockTimeout);
    const Text message = u"ocSpeech_terminate, token: " + pointerText(busy);
    EXPECT_EQ(slow.messages(), (std::vector<Text>{message, u"Unable to lock after timeout: " + message}));

    finish.set_value();
    slow.queue.drain();
    slow.log.clear();
    // The timed-out terminate left the token usable: prosody still answers 1.0 and logs nothing.
    EXPECT_EQ(slow.speech.prosody(busy, Prosody::Pitch), 1.0) << "the token stays valid";
    EXPECT_TRUE(slow.messages().empty());
    slow.speech.terminate(busy);
    EXPECT_EQ(slow.messages().back(), u"Terminating");
}

// initialize called inside a callback cannot get the lock. It must return null after the timeout.
// The five-second wait turns a deadlock into a failure instead of a hang.
TEST_F(SpeechDelivery, InitializeFromInsideTheCallbackTimesOutInsteadOfDeadlocking) {
    TestLibrary nested;
    std::promise<Token> inner;
    const Token outer = nested.speech.initialize([&](const std::uint8_t*, std::int32_t, const char16_t*) {
        inner.set_value(nested.speech.initialize(nested.speechCalls.callback()));
    });
    nested.log.clear();
    nested.speech.speak(outer, u"nested");
    auto result = inner.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), nullptr);
    nested.queue.drain();
    EXPECT_EQ(nested.messages(), (std::vector<Text>{u"ocSpeech_initialize",
                                                    u"Unable to lock after timeout: ocSpeech_initialize"}));
}

}  // namespace
}  // namespace ostrevan::testing
