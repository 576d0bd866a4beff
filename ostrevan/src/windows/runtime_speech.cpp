/*
 * Drives Windows Runtime speech synthesis. Voice lookup, voice selection and SSML synthesis go
 * through the ostrevan_ glue functions, while prosody and silence go through option interfaces
 * queried from the synthesizer. synthesizeSsml starts an asynchronous synthesis. Its completion
 * callback reads the whole resulting stream into one buffer and hands done either a Speech of that
 * audio plus the stream's markers, or an error.
 */
#include "windows/runtime_speech.hpp"

#include "windows/completion.hpp"
#include "windows/runtime_interfaces.hpp"
#include "windows/speech_glue.h"
#include "windows/winrt.hpp"

namespace ostrevan::windows {

namespace {

constexpr TextView kSynthesizerClass = u"Windows.Media.SpeechSynthesis.SpeechSynthesizer";

// Asks the synthesizer class factory for the installed voices, fetching the list afresh on each
// call.
Ref<IInspectable> installedVoiceList() {
    const auto factory = activationFactory<IInspectable>(kSynthesizerClass);
    Ref<IInspectable> voices;
    check(ostrevan_installedVoices(factory.get(), voices.put()));
    return voices;
}

Voice voiceOf(const Ref<IInspectable>& voice) {
    HString id, language, displayName;
    check(ostrevan_voiceTexts(voice.get(), id.put(), language.put(), displayName.put()));
    return Voice{id.text(), language.text(), displayName.text()};
}

// The stream's audio, left in the buffer it was read into.
class RuntimeAudio final : public AudioBuffer {
public:
    // The byte pointer stays valid because buffer_ is held for the object's lifetime; bytes_
    // covers Length bytes, the part the read filled.
    explicit RuntimeAudio(Ref<abi::IBuffer> buffer) : buffer_(std::move(buffer)) {
        BYTE* bytes = nullptr;
        UINT32 length = 0;
        check(buffer_.as<abi::IBufferByteAccess>()->Buffer(&bytes));
        check(buffer_->get_Length(&length));
        bytes_ = {bytes, length};
    }

    std::span<const std::uint8_t> bytes() const override { return bytes_; }

private:
    Ref<abi::IBuffer> buffer_;
    std::span<const std::uint8_t> bytes_;
};

// A new runtime buffer has Length 0; ReadAsync sets it to the count it read.
Ref<abi::IBuffer> makeBuffer(UINT32 capacity) {
    const auto factory =
        activationFactory<ABI::Windows::Storage::Streams::IBufferFactory>(u"Windows.Storage.Streams.Buffer");
    Ref<abi::IBuffer> buffer;
    check(factory->Create(capacity, buffer.put()));
    return buffer;
}

// Collects each marker's text and time, in the stream's order.
std::vector<Marker> markersOf(const Ref<IInspectable>& stream) {
    Ref<IInspectable> markers;
    check(ostrevan_streamMarkers(stream.get(), markers.put()));
    UINT32 count = 0;
    check(ostrevan_markerCount(markers.get(), &count));
    std::vector<Marker> list;
    for (UINT32 index = 0; index < count; ++index) {
        INT64 time = 0;
        HString text;
        check(ostrevan_markerAt(markers.get(), index, &time, text.put()));
        list.push_back({text.text(), time});
    }
    return list;
}

// Reads the whole synthesized stream, then calls `done`. Throws without calling it when
// the read cannot start.
void readSpeech(const Ref<IInspectable>& stream, SynthesisDone done) {
    // The stream's size sets both the buffer capacity and the read count; a 48000-byte stream
    // gives a 48000-byte buffer and one read request for 48000 bytes.
    UINT64 size = 0;
    check(stream.as<abi::IRandomAccessStream>()->get_Size(&size));
    const auto capacity = static_cast<UINT32>(size);
    Ref<abi::IBuffer> buffer = makeBuffer(capacity);
    // Markers are taken from the stream before the read starts, and the lambda carries them,
    // together with the buffer, to completion.
    std::vector<Marker> markers = markersOf(stream);
    Ref<abi::IAsyncOperationWithProgress<abi::IBuffer*, UINT32>> reading;
    check(stream.as<abi::IInputStream>()->ReadAsync(buffer.get(), capacity, abi::kInputStreamOptionsNone,
                                                    reading.put()));
    whenCompleted<abi::IBuffer>(
        reading, guidOf(kReadCompletedHandler.iid),
        [buffer, markers = std::move(markers), done = std::move(done)](auto read) {
            if (!read) return done(std::unexpected(read.error()));
            // The bytes are in our own buffer; the one the read returns is not needed.
            try {
                // RuntimeAudio can throw PlatformError while reaching the buffer's bytes; the
                // catch turns that into an error for done.
                done(Speech{std::make_unique<RuntimeAudio>(buffer), markers});
            } catch (const PlatformError& error) {
                done(std::unexpected(error));
            }
        });
}

// Wraps one runtime synthesizer; every option call queries its options afresh.
class RuntimeSynthesizer final : public Synthesizer {
public:
    explicit RuntimeSynthesizer(Ref<IInspectable> synthesizer) : synthesizer_(std::move(synthesizer)) {}

    Voice voice() override {
        Ref<IInspectable> voice;
        check(ostrevan_currentVoice(synthesizer_.get(), voice.put()));
        return voiceOf(voice);
    }

    // The index counts into a freshly fetched installed-voice list, the same one installedVoices
    // walks.
    void selectVoice(std::uint32_t index) override {
        Ref<IInspectable> voice;
        check(ostrevan_voiceAt(installedVoiceList().get(), index, voice.put()));
        check(ostrevan_setCurrentVoice(synthesizer_.get(), voice.get()));
    }

    double prosody(Prosody option) override {
        const auto options = options2();
        // Stays 0 if option matches none of the three cases.
        DOUBLE value = 0;
        switch (option) {
            case Prosody::Pitch:
                check(options->get_AudioPitch(&value));
                break;
            case Prosody::Volume:
                check(options->get_AudioVolume(&value));
                break;
            case Prosody::Rate:
                check(options->get_SpeakingRate(&value));
                break;
        }
        return value;
    }

    void setProsody(Prosody option, double value) override {
        const auto options = options2();
        // An option outside the three cases changes nothing.
        switch (option) {
            case Prosody::Pitch:
                return check(options->put_AudioPitch(value));
            case Prosody::Volume:
                return check(options->put_AudioVolume(value));
            case Prosody::Rate:
                return check(options->put_SpeakingRate(value));
        }
    }

    void setMinimalAppendedSilence() override {
        check(options().as<abi::ISpeechSynthesizerOptions3>()->put_AppendedSilence(abi::kAppendedSilenceMin));
    }

    // A failure to start synthesis throws to the caller; once synthesis has started, results and
    // PlatformError failures reach done from the completion callback.
    void synthesizeSsml(const Text& ssml, SynthesisDone done) override {
        Ref<IInspectable> operation;
        check(ostrevan_synthesizeSsml(synthesizer_.get(), HString(ssml).get(), operation.put()));
        // The operation arrives untyped and is viewed as an asynchronous operation that yields the
        // stream.
        whenCompleted<IInspectable>(
            operation.viewAs<abi::IAsyncOperation<IInspectable*>>(), guidOf(kSynthesisCompletedHandler.iid),
            [done = std::move(done)](auto stream) {
                if (!stream) return done(std::unexpected(stream.error()));
                try {
                    // Given readSpeech's rule that it throws without calling done, this catch is
                    // the only report for a read that cannot start.
                    readSpeech(*stream, done);
                } catch (const PlatformError& error) {
                    done(std::unexpected(error));
                }
            });
    }

private:
    Ref<IInspectable> options() const {
        Ref<IInspectable> options;
        check(synthesizer_.as<abi::ISpeechSynthesizer2>()->get_Options(options.put()));
        return options;
    }
    Ref<abi::ISpeechSynthesizerOptions2> options2() const {
        return options().as<abi::ISpeechSynthesizerOptions2>();
    }

    Ref<IInspectable> synthesizer_;
};

class RuntimeSpeechPlatform final : public SpeechPlatform {
public:
    // Each call activates a new runtime synthesizer with its own voice and options.
    std::shared_ptr<Synthesizer> createSynthesizer() override {
        return std::make_shared<RuntimeSynthesizer>(activateInstance(kSynthesizerClass));
    }

    std::vector<Voice> installedVoices() override {
        const Ref<IInspectable> voices = installedVoiceList();
        UINT32 count = 0;
        check(ostrevan_voiceCount(voices.get(), &count));
        std::vector<Voice> list;
        for (UINT32 index = 0; index < count; ++index) {
            Ref<IInspectable> voice;
            check(ostrevan_voiceAt(voices.get(), index, voice.put()));
            list.push_back(voiceOf(voice));
        }
        return list;
    }

    // Looks up whether the named API contract is present at major.minor or later.
    bool isApiContractPresent(TextView contract, std::uint16_t major, std::uint16_t minor) override {
        const auto statics =
            activationFactory<abi::IApiInformationStatics>(u"Windows.Foundation.Metadata.ApiInformation");
        boolean present = false;
        check(statics->IsApiContractPresentByMajorAndMinor(HString(contract).get(), major, minor, &present));
        return present != 0;
    }
};

}  // namespace

std::unique_ptr<SpeechPlatform> makeRuntimeSpeechPlatform() { return std::make_unique<RuntimeSpeechPlatform>(); }

}  // namespace ostrevan::windows
