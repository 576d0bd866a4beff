/*
 * Runs text recognition on the Windows Runtime OCR engine and renders the results as JSON. Pixels
 * are copied into a SoftwareBitmap wrapped as an opaque Bitmap, and an engine is made for a
 * language tag. recognize starts an asynchronous pass, whose completion callback turns the result
 * into lines of positioned words or into an error for done. toJson walks those lines back into
 * runtime JSON values and stringifies them. A failing runtime call throws PlatformError through
 * check; inside completion callbacks that error is caught and handed to done instead.
 */
#include "windows/runtime_ocr.hpp"

#include <cstring>

#include "windows/completion.hpp"
#include "windows/runtime_interfaces.hpp"
#include "windows/winrt.hpp"

namespace ostrevan::windows {

namespace {

constexpr TextView kEngineClass = u"Windows.Media.Ocr.OcrEngine";

// Fetched anew on each call rather than cached.
Ref<abi::IOcrEngineStatics> engineStatics() { return activationFactory<abi::IOcrEngineStatics>(kEngineClass); }

// Lets core code hold a runtime SoftwareBitmap without seeing its interfaces; recognize casts back
// to reach it.
class RuntimeBitmap final : public Bitmap {
public:
    explicit RuntimeBitmap(Ref<IInspectable> bitmap) : bitmap_(std::move(bitmap)) {}
    IInspectable* get() const { return bitmap_.get(); }

private:
    Ref<IInspectable> bitmap_;
};

// Builds one Line per OCR line, in engine order, each holding its words with their boxes. For
// example, a result of two lines with three and zero words gives two Lines, the first with three
// Words and the second empty.
std::vector<Line> linesOf(const Ref<abi::IOcrResult>& result) {
    Ref<abi::IVectorView<abi::IOcrLine*>> lines;
    check(result->get_Lines(lines.put()));
    UINT32 lineCount = 0;
    check(lines->get_Size(&lineCount));
    // Sized up front so that text[lineIndex] exists even for lines without words.
    std::vector<Line> text(lineCount);
    for (UINT32 lineIndex = 0; lineIndex < lineCount; ++lineIndex) {
        Ref<abi::IOcrLine> line;
        check(lines->GetAt(lineIndex, line.put()));
        Ref<abi::IVectorView<abi::IOcrWord*>> words;
        check(line->get_Words(words.put()));
        UINT32 wordCount = 0;
        check(words->get_Size(&wordCount));
        for (UINT32 wordIndex = 0; wordIndex < wordCount; ++wordIndex) {
            Ref<abi::IOcrWord> word;
            check(words->GetAt(wordIndex, word.put()));
            abi::Rect box{};
            HString wordText;
            check(word->get_BoundingRect(&box));
            check(word->get_Text(wordText.put()));
            text[lineIndex].push_back({{box.X, box.Y, box.Width, box.Height}, wordText.text()});
        }
    }
    return text;
}

class RuntimeEngine final : public OcrEngine {
public:
    explicit RuntimeEngine(Ref<abi::IOcrEngine> engine) : engine_(std::move(engine)) {}

    void recognize(std::shared_ptr<const Bitmap> bitmap, RecognitionDone done) override {
        Ref<abi::IAsyncOperation<abi::IOcrResult*>> recognition;
        // The cast throws std::bad_cast for a bitmap not made by copyBitmap; that throw and a
        // failed start propagate to the caller, and done is not called.
        check(engine_->RecognizeAsync(dynamic_cast<const RuntimeBitmap&>(*bitmap).get(), recognition.put()));
        // The task keeps the bitmap until the engine has finished with it.
        whenCompleted<abi::IOcrResult>(recognition, guidOf(kRecognitionCompletedHandler.iid),
                                       [bitmap, done = std::move(done)](auto result) {
                                           if (!result) return done(std::unexpected(result.error()));
                                           // linesOf can throw partway through; catching here
                                           // keeps the error from escaping the completion callback
                                           // and routes it to done.
                                           try {
                                               done(linesOf(*result));
                                           } catch (const PlatformError& error) {
                                               done(std::unexpected(error));
                                           }
                                       });
    }

private:
    Ref<abi::IOcrEngine> engine_;
};

// A new runtime buffer has Length 0, so put_Length marks all bytes as valid before they are
// written through the raw pointer.
Ref<abi::IBuffer> copyToBuffer(std::span<const std::uint8_t> bytes) {
    const auto factory =
        activationFactory<ABI::Windows::Storage::Streams::IBufferFactory>(u"Windows.Storage.Streams.Buffer");
    const auto size = static_cast<UINT32>(bytes.size());
    Ref<abi::IBuffer> buffer;
    check(factory->Create(size, buffer.put()));
    check(buffer->put_Length(size));
    BYTE* target = nullptr;
    check(buffer.as<abi::IBufferByteAccess>()->Buffer(&target));
    std::memcpy(target, bytes.data(), bytes.size());
    return buffer;
}

// Creates Windows.Data.Json values; one writer holds the value factory for every call made through
// it.
class JsonWriter {
public:
    JsonWriter() : values_(activationFactory<abi::IJsonValueStatics>(u"Windows.Data.Json.JsonValue")) {}

    // Appends in the order given, so word and line order survive into the JSON. The IID is passed
    // explicitly because the generic vector interface has none of its own.
    Ref<abi::IJsonValue> array(const std::vector<Ref<abi::IJsonValue>>& elements) const {
        const Ref<IInspectable> array = activateInstance(u"Windows.Data.Json.JsonArray");
        const auto vector = array.as<abi::IJsonValueVector>(guidOf(kJsonValueVector.iid));
        for (const auto& element : elements) check(vector->Append(element.get()));
        return array.as<abi::IJsonValue>();
    }

    // Makes an object with the numeric members x, y, width and height and the string member text.
    Ref<abi::IJsonValue> word(const Word& word) const {
        const Ref<IInspectable> object = activateInstance(u"Windows.Data.Json.JsonObject");
        const auto members = object.as<abi::IJsonObject>();
        set(members, u"x", number(word.box.x));
        set(members, u"y", number(word.box.y));
        set(members, u"width", number(word.box.width));
        set(members, u"height", number(word.box.height));
        Ref<abi::IJsonValue> text;
        check(values_->CreateStringValue(HString(word.text).get(), text.put()));
        set(members, u"text", text);
        return object.as<abi::IJsonValue>();
    }

private:
    Ref<abi::IJsonValue> number(float value) const {
        Ref<abi::IJsonValue> json;
        check(values_->CreateNumberValue(value, json.put()));
        return json;
    }

    static void set(const Ref<abi::IJsonObject>& object, TextView name, const Ref<abi::IJsonValue>& value) {
        check(object->SetNamedValue(HString(name).get(), value.get()));
    }

    Ref<abi::IJsonValueStatics> values_;
};

class RuntimeOcrPlatform final : public OcrPlatform {
public:
    // Returns the tag of each language the engine can recognize, in the runtime's order.
    std::vector<Text> recognizerLanguages() override {
        Ref<abi::IVectorView<abi::ILanguage*>> languages;
        check(engineStatics()->get_AvailableRecognizerLanguages(languages.put()));
        UINT32 count = 0;
        check(languages->get_Size(&count));
        std::vector<Text> tags;
        for (UINT32 index = 0; index < count; ++index) {
            Ref<abi::ILanguage> language;
            HString tag;
            check(languages->GetAt(index, language.put()));
            check(language->get_LanguageTag(tag.put()));
            tags.push_back(tag.text());
        }
        return tags;
    }

    // A malformed tag makes CreateLanguage fail and throw; a valid but unsupported one returns
    // nullptr.
    std::shared_ptr<OcrEngine> engineFor(const Text& languageTag) override {
        const auto languages = activationFactory<abi::ILanguageFactory>(u"Windows.Globalization.Language");
        Ref<abi::ILanguage> language;
        check(languages->CreateLanguage(HString(languageTag).get(), language.put()));
        Ref<abi::IOcrEngine> engine;
        check(engineStatics()->TryCreateFromLanguage(language.get(), engine.put()));
        if (!engine) return nullptr;
        return std::make_shared<RuntimeEngine>(std::move(engine));
    }

    // The pixels are copied twice, into a runtime buffer and then into the bitmap, so the caller's
    // span need not outlive the call.
    std::shared_ptr<const Bitmap> copyBitmap(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                             std::uint32_t height) override {
        const Ref<abi::IBuffer> buffer = copyToBuffer(pixels);
        const auto bitmaps =
            activationFactory<abi::ISoftwareBitmapStatics>(u"Windows.Graphics.Imaging.SoftwareBitmap");
        Ref<IInspectable> bitmap;
        check(bitmaps->CreateCopyWithAlphaFromBuffer(buffer.get(), abi::kPixelFormatBgra8, static_cast<INT32>(width),
                                                     static_cast<INT32>(height), abi::kAlphaModeIgnore,
                                                     bitmap.put()));
        return std::make_shared<RuntimeBitmap>(std::move(bitmap));
    }

    // Produces an array of lines, each an array of word objects. Two lines, one holding the word
    // "Hi" at 1, 2 sized 3 by 4 and one empty, give [[{"x":1,...,"text":"Hi"}],[]], with member
    // order left to Stringify.
    Text toJson(const std::vector<Line>& lines) override {
        const JsonWriter writer;
        std::vector<Ref<abi::IJsonValue>> lineValues;
        for (const Line& line : lines) {
            std::vector<Ref<abi::IJsonValue>> wordValues;
            for (const Word& word : line) wordValues.push_back(writer.word(word));
            lineValues.push_back(writer.array(wordValues));
        }
        HString text;
        check(writer.array(lineValues)->Stringify(text.put()));
        return text.text();
    }
};

}  // namespace

std::unique_ptr<OcrPlatform> makeRuntimeOcrPlatform() { return std::make_unique<RuntimeOcrPlatform>(); }

}  // namespace ostrevan::windows
