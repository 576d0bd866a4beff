/*
 * Drives the OCR entry points of TestLibrary against a scripted OCR platform. Recognition work
 * runs on lib.queue, and lib.ocrCalls records each callback's JSON, which is absent for a failure,
 * along with the thread it came from. Logged lines are read back through lib.messages() or
 * lib.log. The fixture initialises one en-US recogniser before each test and terminates it after,
 * so a test that terminates the handle itself sets it to null.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "doubles/platform_errors.hpp"
#include "support/test_library.hpp"

namespace ostrevan::testing {
namespace {

using doubles::OcrOperation;
using doubles::ScriptedBitmap;

// The script ignores the bitmap and returns the same lines for every image.
doubles::RecognitionScript linesOf(std::vector<Line> lines) {
    return [lines](const ScriptedBitmap&) -> RecognitionOutcome { return lines; };
}

class Ocr : public ::testing::Test {
protected:
    void SetUp() override {
        // en-US must be among the scripted languages, or initialize returns null and SetUp fails.
        lib.ocrPlatform.setLanguages({u"en-US", u"de-DE"});
        handle = lib.ocr.initialize(u"en-US", lib.ocrCalls.callback());
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override { lib.ocr.terminate(handle); }

    // Recognises a blank image and waits for its one callback.
    OcrCall recognizeOnce(std::uint32_t width = 4, std::uint32_t height = 2) {
        // Four bytes per pixel: a 4×2 image is 32 bytes, all 0xFF.
        const std::vector<std::uint8_t> pixels(std::size_t{width} * 4 * height, 0xFF);
        // Callbacks accumulate across calls, so the wait is for one more than already recorded.
        const std::size_t before = lib.ocrCalls.all().size();
        lib.ocr.recognize(handle, pixels.data(), width, height);
        // Runs the queued work so recognition starts before the wait.
        lib.queue.drain();
        const auto calls = lib.ocrCalls.waitFor(before + 1);
        EXPECT_EQ(calls.size(), before + 1) << "exactly one callback per recognition";
        return calls.back();
    }

    TestLibrary lib;
    UwpOcr* handle = nullptr;
};

// Each word is written as an object with x, y, width, height and text. Numbers use their shortest
// form (1.5, 2, 40.25), quotes in text are escaped, and a line with no words still appears as [].
TEST_F(Ocr, RecognisedLinesReachTheCallbackAsThePlatformWritesThem) {
    const Word hello{{1.5f, 2, 30, 10}, u"Hello"};
    const Word world{{35, 2, 40.25f, 10}, u"\"world\""};
    const struct {
        const char* name;
        std::vector<Line> lines;
        Text json;
    } cases[] = {
        {"no text", {}, u"[]"},
        {"a line without words", {{}}, u"[[]]"},
        {"two lines",
         {{hello, world}, {}},
         u"[[{\"x\":1.5,\"y\":2,\"width\":30,\"height\":10,\"text\":\"Hello\"},"
         u"{\"x\":35,\"y\":2,\"width\":40.25,\"height\":10,\"text\":\"\\\"world\\\"\"}],[]]"},
    };
    for (const auto& [name, lines, json] : cases) {
        SCOPED_TRACE(name);
        lib.ocrPlatform.setRecognition(linesOf(lines));
        const OcrCall call = recognizeOnce();
        EXPECT_EQ(call.json, json);
        // The callback arrives on a worker thread, never on the thread that called recognize.
        EXPECT_NE(call.thread, lib.threads.current());
    }
    // Successful recognition writes no log line.
    EXPECT_TRUE(lib.messages().empty());
}

TEST_F(Ocr, TwoImagesGiveTwoCallbacksWithTheirOwnResults) {
    // 4 bytes × 3×1 = 12 and 4 × 5×2 = 40 bytes. The default script reports each image's size as
    // one word, for example "3x1" covering the whole image.
    const std::vector<std::uint8_t> small(4 * 3 * 1), large(4 * 5 * 2);
    lib.ocr.recognize(handle, small.data(), 3, 1);
    lib.ocr.recognize(handle, large.data(), 5, 2);
    const auto calls = lib.ocrCalls.waitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    // A multiset is used because the two callbacks may arrive in either order.
    std::multiset<Text> results{*calls[0].json, *calls[1].json};
    EXPECT_EQ(results.count(doubles::scriptedJson({{{{0, 0, 3, 1}, u"3x1"}}})), 1u);
    EXPECT_EQ(results.count(doubles::scriptedJson({{{{0, 0, 5, 2}, u"5x2"}}})), 1u);
}

// Completions are held and the pixels are overwritten right after recognize returns. The script
// must still see 1,2,3,4, so recognize has to copy the pixels before returning.
TEST_F(Ocr, TheHostMayReuseItsPixelsAsSoonAsRecognizeReturns) {
    std::vector<std::uint8_t> seen;
    lib.ocrPlatform.setRecognition([&](const ScriptedBitmap& bitmap) -> RecognitionOutcome {
        seen = bitmap.pixels;
        return std::vector<Line>{};
    });
    lib.ocrPlatform.holdCompletions();
    std::vector<std::uint8_t> pixels{1, 2, 3, 4};
    lib.ocr.recognize(handle, pixels.data(), 1, 1);
    pixels.assign(4, 0);
    lib.queue.drain();
    lib.ocrPlatform.releaseCompletions();
    lib.ocrCalls.waitFor(1);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// The callback is released only after terminate, and it must still arrive exactly once, carrying
// the 2×2 result.
TEST_F(Ocr, TerminateDuringRecognitionStillGivesItsOneCallback) {
    lib.ocrPlatform.holdCompletions();
    const std::vector<std::uint8_t> pixels(4 * 2 * 2);
    lib.ocr.recognize(handle, pixels.data(), 2, 2);
    lib.queue.drain();
    lib.ocr.terminate(handle);
    handle = nullptr;

    lib.ocrPlatform.releaseCompletions();
    const auto calls = lib.ocrCalls.waitFor(1);
    lib.queue.drain();
    // The second drain makes sure no extra callback follows the first.
    ASSERT_EQ(lib.ocrCalls.all().size(), 1u);
    EXPECT_EQ(calls[0].json, doubles::scriptedJson({{{{0, 0, 2, 2}, u"2x2"}}}));
}

// Each case needs one null callback on a worker thread and exactly one log line. `expected` grows
// across cases because calls accumulate in lib.ocrCalls.
TEST_F(Ocr, UnusableImagesGiveALineAndANullCallbackFromAWorker) {
    const std::vector<std::uint8_t> pixels(16);
    const struct {
        const char* name;
        const std::uint8_t* pixels;
        std::uint32_t width;
        std::uint32_t height;
        Text line;
    } cases[] = {
        {"no width", pixels.data(), 0, 5, u"uwpOcr_recognize error: unusable image size 0x5"},
        {"no height", pixels.data(), 5, 0, u"uwpOcr_recognize error: unusable image size 5x0"},
        {"over 4 GiB", pixels.data(), 0x40000000, 1, u"uwpOcr_recognize error: unusable image size 1073741824x1"},
        {"wraps to zero in 32 bits",
         pixels.data(),
         65536,
         16384,
         u"uwpOcr_recognize error: unusable image size 65536x16384"},
        {"no pixels", nullptr, 2, 2, u"uwpOcr_recognize error: NULL pixels"},
    };
    std::size_t expected = 0;
    for (const auto& [name, data, width, height, line] : cases) {
        SCOPED_TRACE(name);
        lib.log.clear();
        lib.ocr.recognize(handle, data, width, height);
        const auto calls = lib.ocrCalls.waitFor(++expected);
        ASSERT_EQ(calls.size(), expected);
        EXPECT_FALSE(calls.back().json.has_value());
        EXPECT_NE(calls.back().thread, lib.threads.current());
        EXPECT_EQ(lib.messages(), std::vector<Text>{line});
    }
}

// A fresh TestLibrary per case keeps one case's failure from leaking into the next. A refused
// bitmap is logged from uwpOcr_recognize, and the later failures from UwpOcr::recognize, all with
// source src/core/uwpOcr.cpp.
TEST_F(Ocr, PlatformFailuresGiveOneLineAndANullCallback) {
    // Platform codes are shown signed, so this one prints as -2003292336.
    const auto refused = platformFailure(static_cast<std::int32_t>(0x88982F50), u"The image is unusable.");
    const struct {
        const char* name;
        std::function<void(doubles::ScriptedOcrPlatform&)> fail;
        Text function;
        Text line;
    } cases[] = {
        {"bitmap refused",
         [&](doubles::ScriptedOcrPlatform& platform) { platform.fail(OcrOperation::CopyBitmap, refused); },
         u"uwpOcr_recognize",
         u"Error -2003292336: The image is unusable."},
        {"recognition failed",
         [](doubles::ScriptedOcrPlatform& platform) {
             platform.setRecognition([](const ScriptedBitmap&) -> RecognitionOutcome {
                 return std::unexpected(PlatformError{static_cast<std::int32_t>(0x80004005), u"Unspecified error"});
             });
         },
         u"UwpOcr::recognize",
         u"Error -2147467259: Unspecified error"},
        {"recognition cannot start",
         [](doubles::ScriptedOcrPlatform& platform) {
             // An exception that is not a PlatformError gives a generic line naming the function,
             // with no code.
             platform.fail(OcrOperation::StartRecognition, std::make_exception_ptr(std::runtime_error("busy")));
         },
         u"UwpOcr::recognize",
         u"Unexpected error in UwpOcr::recognize"},
        {"JSON writer failed",
         [&](doubles::ScriptedOcrPlatform& platform) { platform.fail(OcrOperation::ToJson, refused); },
         u"UwpOcr::recognize",
         u"Error -2003292336: The image is unusable."},
    };
    for (const auto& [name, fail, function, line] : cases) {
        SCOPED_TRACE(name);
        TestLibrary fresh;
        fresh.ocrPlatform.setLanguages({u"en-US"});
        UwpOcr* recogniser = fresh.ocr.initialize(u"en-US", fresh.ocrCalls.callback());
        fail(fresh.ocrPlatform);

        const std::vector<std::uint8_t> pixels(4);
        fresh.ocr.recognize(recogniser, pixels.data(), 1, 1);
        fresh.ocrCalls.waitFor(1);
        fresh.queue.drain();
        const auto calls = fresh.ocrCalls.all();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].json.has_value());
        const auto lines = fresh.log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, line);
        EXPECT_EQ(lines[0].function, function);
        EXPECT_EQ(lines[0].source, u"src/core/uwpOcr.cpp");
        fresh.ocr.terminate(recogniser);
    }
}

// An unknown language returns null with no log line. A null tag or a null callback each log one
// line, and a platform failure logs its code and text.
TEST_F(Ocr, InitializeRefusesWhatItCannotUse) {
    lib.log.clear();
    EXPECT_EQ(lib.ocr.initialize(u"xx-XX", lib.ocrCalls.callback()), nullptr);
    EXPECT_TRUE(lib.messages().empty()) << "an unavailable language is no error";

    EXPECT_EQ(lib.ocr.initialize(nullptr, lib.ocrCalls.callback()), nullptr);
    EXPECT_EQ(lib.ocr.initialize(u"en-US", nullptr), nullptr);
    lib.ocrPlatform.fail(OcrOperation::EngineFor, platformFailure(doubles::kInvalidArgument, u"Bad tag."));
    EXPECT_EQ(lib.ocr.initialize(u"en_US!", lib.ocrCalls.callback()), nullptr);
    EXPECT_EQ(lib.messages(),
              (std::vector<Text>{u"uwpOcr_initialize error: NULL language tag", u"uwpOcr_initialize error: NULL callback",
                                 u"Error -2147024809: Bad tag."}));
}

// A null handle gives one line and no callback. terminate(nullptr) writes nothing, since only one
// message is expected.
TEST_F(Ocr, RecognizeWithoutAHandleWritesALine) {
    lib.ocr.recognize(nullptr, nullptr, 1, 1);
    lib.ocr.terminate(nullptr);
    lib.queue.drain();
    EXPECT_EQ(lib.messages(), std::vector<Text>{u"uwpOcr_recognize error: NULL handle"});
    EXPECT_TRUE(lib.ocrCalls.all().empty());
}

// Every tag is followed by ';', and an empty list gives the empty string. lib.strings.take takes
// back the string the library returned.
TEST_F(Ocr, LanguagesEachEndWithASemicolon) {
    const struct {
        std::vector<Text> tags;
        Text list;
    } cases[] = {
        {{}, u""},
        {{u"en-US"}, u"en-US;"},
        {{u"en-US", u"de-DE", u"zh-Hans-CN"}, u"en-US;de-DE;zh-Hans-CN;"},
    };
    for (const auto& [tags, list] : cases) {
        lib.ocrPlatform.setLanguages(tags);
        EXPECT_EQ(lib.strings.take(lib.ocr.getLanguages()), list);
    }

    lib.log.clear();
    lib.ocrPlatform.fail(OcrOperation::RecognizerLanguages, platformFailure(1, u"no engine"));
    // On failure the list is empty, not null, and one line is logged.
    EXPECT_EQ(lib.strings.take(lib.ocr.getLanguages()), u"");
    EXPECT_EQ(lib.messages(), std::vector<Text>{u"Error 1: no engine"});
}

}  // namespace
}  // namespace ostrevan::testing
