#pragma once
// An OCR platform that plays a script: recognition languages, what recognition yields
// for an image, which operations fail, and whether completions are held back. Its JSON
// writer writes members in the order they are set, numbers in their shortest form.

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/ocr_platform.hpp"
#include "core/system.hpp"
#include "doubles/completion_gate.hpp"
#include "doubles/failures.hpp"

namespace ostrevan::doubles {

enum class OcrOperation { RecognizerLanguages, EngineFor, CopyBitmap, StartRecognition, ToJson };

struct ScriptedBitmap final : Bitmap {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width;
    std::uint32_t height;
};

using RecognitionScript = std::function<RecognitionOutcome(const ScriptedBitmap& bitmap)>;

// One line with one word "{width}x{height}" that covers the whole image.
RecognitionScript sizeRecognition();

// The JSON text of recognised lines, as the doubles write it.
Text scriptedJson(const std::vector<Line>& lines);

class ScriptedOcrPlatform final : public OcrPlatform {
public:
    explicit ScriptedOcrPlatform(WorkQueue& completions);

    // Engines exist for exactly these tags.
    void setLanguages(std::vector<Text> tags);
    void setRecognition(RecognitionScript script);
    void fail(OcrOperation operation, std::exception_ptr error);
    void holdCompletions();
    void releaseCompletions();

    std::vector<Text> recognizerLanguages() override;
    std::shared_ptr<OcrEngine> engineFor(const Text& languageTag) override;
    std::shared_ptr<const Bitmap> copyBitmap(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                             std::uint32_t height) override;
    Text toJson(const std::vector<Line>& lines) override;

private:
    class Engine;

    CompletionGate gate_;
    Failures<OcrOperation> failures_;
    std::mutex mutex_;
    std::vector<Text> languages_;
    RecognitionScript recognition_ = sizeRecognition();
};

}  // namespace ostrevan::doubles
