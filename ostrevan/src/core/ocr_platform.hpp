#pragma once
// The text recognition services the library needs from the platform. Every operation
// throws PlatformError when the platform refuses it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/platform_error.hpp"
#include "core/text.hpp"

namespace ostrevan {

// Bounding box of a word in pixels, in the platform's single precision.
struct WordBox {
    float x;
    float y;
    float width;
    float height;
};

struct Word {
    WordBox box;
    Text text;
};

using Line = std::vector<Word>;
using RecognitionOutcome = std::expected<std::vector<Line>, PlatformError>;
using RecognitionDone = std::function<void(RecognitionOutcome)>;

// An image in the platform's own form, independent of the caller's pixel memory.
class Bitmap {
public:
    virtual ~Bitmap() = default;
};

class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    // `done` is called exactly once, on a worker thread, unless this call throws.
    virtual void recognize(std::shared_ptr<const Bitmap> bitmap, RecognitionDone done) = 0;
};

class OcrPlatform {
public:
    virtual ~OcrPlatform() = default;

    // Tags of the recognition languages in the platform's order.
    virtual std::vector<Text> recognizerLanguages() = 0;
    // The engine for a language tag, or null when the platform has none for it.
    virtual std::shared_ptr<OcrEngine> engineFor(const Text& languageTag) = 0;
    // Copies `pixels` (blue, green, red, ignored alpha; rows top first, no gaps).
    virtual std::shared_ptr<const Bitmap> copyBitmap(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                     std::uint32_t height) = 0;
    // The recognised lines as the platform's JSON writer writes them.
    virtual Text toJson(const std::vector<Line>& lines) = 0;
};

}  // namespace ostrevan
