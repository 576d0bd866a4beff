#pragma once

#include <chrono>
#include <exception>

#include "core/oneCoreSpeech.hpp"
#include "core/platform_error.hpp"
#include "core/uwpOcr.hpp"
#include "doubles/scripted_ocr.hpp"
#include "doubles/scripted_speech.hpp"
#include "support/calls.hpp"
#include "support/recording_host.hpp"
#include "support/thread_queue.hpp"

namespace ostrevan::testing {

// The library's two sides over doubles of the host and the platform. The state lock's
// time limit is short, so that waiting it out costs the tests little.
struct TestLibrary {
    static constexpr std::chrono::milliseconds kLockTimeout{200};

    TestLibrary();
    ~TestLibrary();

    // The messages of the lines logged so far.
    std::vector<Text> messages() const { return log.messages(); }

    RecordingLog log;
    TrackingStrings strings;
    CountingThreadIds threads;
    ThreadQueue queue;
    System system{queue, log, strings, threads};
    doubles::ScriptedSpeechPlatform speechPlatform{queue};
    doubles::ScriptedOcrPlatform ocrPlatform{queue};
    OcSpeech speech{system, speechPlatform, kLockTimeout};
    UwpOcrService ocr{system, ocrPlatform};
    SpeechCalls speechCalls{threads};
    OcrCalls ocrCalls{threads};
};

inline std::exception_ptr platformFailure(std::int32_t code, Text message) {
    return std::make_exception_ptr(PlatformError{code, std::move(message)});
}

}  // namespace ostrevan::testing
