/*
 * Implements the scripted OCR platform. A test sets languages, a recognition script and failures,
 * and each engine reads the current script when recognition starts. Recognition runs the script on
 * the caller's thread, then gives the outcome to the completion gate, which queues it or holds it.
 * Every platform operation first checks its scripted failure, so a set failure throws before
 * anything else happens. The JSON writer emits an array of lines, each an array of word objects
 * with x, y, width, height and text.
 */
#include "doubles/scripted_ocr.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace ostrevan::doubles {

namespace {

void appendNumber(Text& json, float value) {
    std::array<char, 32> digits{};
    // With no format given, to_chars writes the shortest text that reads back as the same double;
    // e.g. 0.5f writes 0.5, while 0.1f, widened exactly to double, writes 0.10000000149011612.
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), double{value}).ptr;
    json += widen(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

void appendString(Text& json, TextView text) {
    constexpr char16_t kHex[] = u"0123456789abcdef";
    json += u'"';
    for (const char16_t unit : text) {
        if (unit == u'"' || unit == u'\\') {
            json += u'\\';
            json += unit;
        } else if (unit < 0x20) {
            json += u"\\u00";
            json += kHex[unit >> 4];
            json += kHex[unit & 0xF];
        } else {
            json += unit;
        }
    }
    json += u'"';
}

}  // namespace

// The word box spans the whole image; e.g. a 640 by 480 bitmap yields one line with the word
// "640x480" and box (0, 0, 640, 480).
RecognitionScript sizeRecognition() {
    return [](const ScriptedBitmap& bitmap) -> RecognitionOutcome {
        const Word word{{0, 0, static_cast<float>(bitmap.width), static_cast<float>(bitmap.height)},
                        unsignedDecimal(bitmap.width) + u"x" + unsignedDecimal(bitmap.height)};
        return std::vector<Line>{{word}};
    };
}

Text scriptedJson(const std::vector<Line>& lines) {
    Text json = u"[";
    for (const Line& line : lines) {
        // Separators come from comparing addresses with the first element, so no comma precedes
        // the first line or word; an empty list of lines gives "[]", and so does an empty line.
        if (&line != &lines.front()) json += u',';
        json += u'[';
        for (const Word& word : line) {
            if (&word != &line.front()) json += u',';
            // Box members come in the fixed order x, y, width, height, each followed by a comma
            // because text always comes last; e.g.
            // {"x":0,"y":0,"width":2,"height":3,"text":"2x3"}.
            const std::array<std::pair<TextView, float>, 4> numbers{{{u"x", word.box.x},
                                                                      {u"y", word.box.y},
                                                                      {u"width", word.box.width},
                                                                      {u"height", word.box.height}}};
            json += u'{';
            for (const auto& [name, value] : numbers) {
                appendString(json, name);
                json += u':';
                appendNumber(json, value);
                json += u',';
            }
            appendString(json, u"text");
            json += u':';
            appendString(json, word.text);
            json += u'}';
        }
        json += u']';
    }
    return json + u"]";
}

class ScriptedOcrPlatform::Engine final : public OcrEngine {
public:
    explicit Engine(ScriptedOcrPlatform& platform) : platform_(platform) {}

    void recognize(std::shared_ptr<const Bitmap> bitmap, RecognitionDone done) override {
        // The failure check comes first, so a scripted failure throws from recognize itself and no
        // completion is delivered.
        platform_.failures_.check(OcrOperation::StartRecognition);
        RecognitionScript script;
        {
            std::lock_guard lock(platform_.mutex_);
            // The script is copied under the lock and run outside it, so a setRecognition made
            // later does not change this recognition.
            script = platform_.recognition_;
        }
        // A reference dynamic_cast throws std::bad_cast if the bitmap did not come from a scripted
        // platform's copyBitmap.
        const auto& image = dynamic_cast<const ScriptedBitmap&>(*bitmap);
        // The script runs now, in the capture; only the call to done is deferred through the gate.
        platform_.gate_.deliver([done = std::move(done), outcome = script(image)] { done(outcome); });
    }

private:
    ScriptedOcrPlatform& platform_;
};

ScriptedOcrPlatform::ScriptedOcrPlatform(WorkQueue& completions) : gate_(completions) {}

void ScriptedOcrPlatform::setLanguages(std::vector<Text> tags) {
    std::lock_guard lock(mutex_);
    languages_ = std::move(tags);
}

void ScriptedOcrPlatform::setRecognition(RecognitionScript script) {
    std::lock_guard lock(mutex_);
    recognition_ = std::move(script);
}

void ScriptedOcrPlatform::fail(OcrOperation operation, std::exception_ptr error) {
    failures_.set(operation, std::move(error));
}

void ScriptedOcrPlatform::holdCompletions() { gate_.hold(); }

void ScriptedOcrPlatform::releaseCompletions() { gate_.release(); }

std::vector<Text> ScriptedOcrPlatform::recognizerLanguages() {
    failures_.check(OcrOperation::RecognizerLanguages);
    std::lock_guard lock(mutex_);
    return languages_;
}

std::shared_ptr<OcrEngine> ScriptedOcrPlatform::engineFor(const Text& languageTag) {
    failures_.check(OcrOperation::EngineFor);
    std::lock_guard lock(mutex_);
    // An unknown tag gives nullptr rather than an exception; tags must match exactly.
    if (std::find(languages_.begin(), languages_.end(), languageTag) == languages_.end()) return nullptr;
    return std::make_shared<Engine>(*this);
}

std::shared_ptr<const Bitmap> ScriptedOcrPlatform::copyBitmap(std::span<const std::uint8_t> pixels,
                                                              std::uint32_t width, std::uint32_t height) {
    failures_.check(OcrOperation::CopyBitmap);
    // The pixels are copied, so the caller's buffer need not outlive the call.
    auto bitmap = std::make_shared<ScriptedBitmap>();
    bitmap->pixels.assign(pixels.begin(), pixels.end());
    bitmap->width = width;
    bitmap->height = height;
    return bitmap;
}

Text ScriptedOcrPlatform::toJson(const std::vector<Line>& lines) {
    failures_.check(OcrOperation::ToJson);
    return scriptedJson(lines);
}

}  // namespace ostrevan::doubles
