/*
 * Runs the OCR exports. initialize wraps an engine and the host's callback in a heap handle.
 * recognize checks its input, copies the pixels and queues the work, and the worker turns the
 * engine's outcome into JSON for the callback. Past a non-null handle, each rejection queues a
 * NULL callback, and the worker calls back with NULL on failure or with the JSON text on success.
 * Tasks hold the recogniser by shared pointer, so they outlive the handle.
 */
#include "core/uwpOcr.hpp"

#include <limits>
#include <optional>

#include "core/failure.hpp"

namespace ostrevan {

namespace {

constexpr TextView kTask = u"UwpOcr::recognize";
constexpr TextView kTaskFailure = u"Unexpected error in UwpOcr::recognize";

}  // namespace

UwpOcrService::UwpOcrService(System& system, OcrPlatform& platform)
    : system_(system), platform_(platform), log_(system.log, system.threads) {}

UwpOcr* UwpOcrService::initialize(const char16_t* languageTag, OcrCallback callback) {
    constexpr TextView kFunction = u"uwpOcr_initialize";
    return guarded(log_, kFunction, [] { return static_cast<UwpOcr*>(nullptr); }, [&]() -> UwpOcr* {
        if (!languageTag) {
            log_.error(kFunction, u"uwpOcr_initialize error: NULL language tag");
            return nullptr;
        }
        if (!callback) {
            log_.error(kFunction, u"uwpOcr_initialize error: NULL callback");
            return nullptr;
        }
        std::shared_ptr<OcrEngine> engine = platform_.engineFor(Text(languageTag));
        // No engine for the tag gives NULL, with no log line here.
        if (!engine) return nullptr;
        // The handle holds only a shared pointer to the recogniser, so queued tasks that copied it
        // keep the engine and callback alive after terminate deletes the handle.
        return new UwpOcr{std::make_shared<const Recogniser>(Recogniser{std::move(engine), std::move(callback)})};
    });
}

void UwpOcrService::terminate(UwpOcr* handle) {
    // Deleting NULL does nothing; any other handle must come from initialize and be terminated
    // only once.
    guarded(log_, u"uwpOcr_terminate", [] {}, [&] { delete handle; });
}

void UwpOcrService::recognize(UwpOcr* handle, const std::uint8_t* pixels, std::uint32_t width,
                              std::uint32_t height) {
    constexpr TextView kFunction = u"uwpOcr_recognize";
    guarded(log_, kFunction, [] {}, [&] {
        if (!handle) {
            log_.error(kFunction, u"uwpOcr_recognize error: NULL handle");
            return;
        }
        const std::shared_ptr<const Recogniser> recogniser = handle->recogniser;
        // Computed in 64 bits at 4 bytes per pixel, so the product cannot wrap: 70000 x 70000
        // gives 19,600,000,000, which is over the 32-bit limit and is rejected.
        const std::uint64_t size = std::uint64_t{width} * 4 * height;
        // A zero width or height gives size 0 and is rejected as well.
        if (size == 0 || size > std::numeric_limits<std::uint32_t>::max()) {
            log_.error(kFunction, u"uwpOcr_recognize error: unusable image size " + unsignedDecimal(width) + u"x" +
                                      unsignedDecimal(height));
            // The callback still comes, with NULL, from a worker thread rather than during this
            // call.
            callBackLater(recogniser);
            return;
        }
        if (!pixels) {
            log_.error(kFunction, u"uwpOcr_recognize error: NULL pixels");
            callBackLater(recogniser);
            return;
        }
        // An image the platform refuses still gets its one callback.
        const auto bitmap = guarded(log_, kFunction, [] { return std::shared_ptr<const Bitmap>(); }, [&] {
            // The span covers exactly `size` bytes, so the caller must supply that many.
            return platform_.copyBitmap({pixels, static_cast<std::size_t>(size)}, width, height);
        });
        if (!bitmap) {
            callBackLater(recogniser);
            return;
        }
        // The lambda copies both shared pointers, so the bitmap and the recogniser live until the
        // task runs; the service itself must outlive the task.
        system_.queue.submit([this, recogniser, bitmap] { recognitionTask(recogniser, bitmap); });
    });
}

void UwpOcrService::callBackLater(const std::shared_ptr<const Recogniser>& recogniser) {
    system_.queue.submit([recogniser] { recogniser->callback(nullptr); });
}

void UwpOcrService::recognitionTask(const std::shared_ptr<const Recogniser>& recogniser,
                                    const std::shared_ptr<const Bitmap>& bitmap) {
    try {
        // The completion lambda holds its own recogniser reference, since done may run after this
        // task returns.
        recogniser->engine->recognize(bitmap, [this, recogniser](RecognitionOutcome outcome) {
            finishRecognition(*recogniser, std::move(outcome));
        });
    } catch (...) {
        // A recognize that throws never calls done, so this is the only callback for the image.
        failRecognition(*recogniser);
    }
}

void UwpOcrService::finishRecognition(const Recogniser& recogniser, RecognitionOutcome outcome) {
    if (!outcome) {
        log_.error(kTask, platformErrorText(outcome.error()));
        recogniser.callback(nullptr);
        return;
    }
    // json is filled inside the try and used outside it, so an exception from the host's callback
    // cannot reach failRecognition and cause a second callback.
    std::optional<Text> json;
    try {
        json = platform_.toJson(*outcome);
    } catch (...) {
        failRecognition(recogniser);
        return;
    }
    // The text lives only until this function returns.
    recogniser.callback(json->c_str());
}

void UwpOcrService::failRecognition(const Recogniser& recogniser) {
    // With no prefix, standard-library exceptions are logged with the fixed unexpected text; only
    // platform errors keep their detail.
    log_.error(kTask, describeCurrentException(std::nullopt, kTaskFailure));
    recogniser.callback(nullptr);
}

char16_t* UwpOcrService::getLanguages() {
    // Each tag is followed by ";", so tags "en-US" and "de-DE" give "en-US;de-DE;", and no tags
    // give the empty text.
    return guarded(log_, u"uwpOcr_getLanguages", [this] { return system_.strings.allocate(u""); }, [this] {
        Text list;
        for (const Text& tag : platform_.recognizerLanguages()) {
            list += tag;
            list += u';';
        }
        return system_.strings.allocate(list);
    });
}

}  // namespace ostrevan
