#pragma once
// The OCR side: recognisers for one language each, recognition as a task that reports
// JSON text through the host's callback, and the list of recognition languages. Its log
// lines name this file as their source.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/log_context.hpp"
#include "core/ocr_platform.hpp"
#include "core/system.hpp"
#include "core/text.hpp"

namespace ostrevan {

// The host's OCR callback: the recognised lines as JSON text, or NULL when recognition failed.
using OcrCallback = std::function<void(const char16_t* json)>;

// One recogniser; its address is the handle the host holds. Recognitions in flight share
// the engine and callback with it, so terminating it never pulls them from under a task.
struct UwpOcr {
    struct Recogniser {
        std::shared_ptr<OcrEngine> engine;
        OcrCallback callback;
    };
    std::shared_ptr<const Recogniser> recogniser;
};

class UwpOcrService {
public:
    UwpOcrService(System& system, OcrPlatform& platform);

    // NULL when the platform has no engine for the language (no log line) or on failure.
    UwpOcr* initialize(const char16_t* languageTag, OcrCallback callback);
    void terminate(UwpOcr* handle);
    // Copies the image and returns; exactly one callback follows from a worker thread.
    void recognize(UwpOcr* handle, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height);
    // Every recognition language's tag followed by ";", allocated for the caller.
    char16_t* getLanguages();

private:
    using Recogniser = UwpOcr::Recogniser;

    void recognitionTask(const std::shared_ptr<const Recogniser>& recogniser,
                         const std::shared_ptr<const Bitmap>& bitmap);
    void finishRecognition(const Recogniser& recogniser, RecognitionOutcome outcome);
    void failRecognition(const Recogniser& recogniser);
    void callBackLater(const std::shared_ptr<const Recogniser>& recogniser);

    System& system_;
    OcrPlatform& platform_;
    LogContext log_;
};

}  // namespace ostrevan
