#pragma once
// The speech services the library needs from the platform. The Windows backend speaks
// to the Windows Runtime; tests use scripted doubles. Every operation throws
// PlatformError when the platform refuses it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/platform_error.hpp"
#include "core/text.hpp"

namespace ostrevan {

struct Voice {
    Text id;
    Text language;
    Text displayName;
};

enum class Prosody { Pitch, Volume, Rate };

// A bookmark met in the synthesized text, at `time` in 100-nanosecond units of the audio.
struct Marker {
    Text text;
    std::int64_t time;
};

// The synthesized audio, held in the platform's own buffer so that it is not copied again.
class AudioBuffer {
public:
    virtual ~AudioBuffer() = default;
    virtual std::span<const std::uint8_t> bytes() const = 0;
};

struct Speech {
    std::unique_ptr<AudioBuffer> audio;
    std::vector<Marker> markers;
};

using SynthesisOutcome = std::expected<Speech, PlatformError>;
using SynthesisDone = std::function<void(SynthesisOutcome)>;

class Synthesizer {
public:
    virtual ~Synthesizer() = default;

    virtual Voice voice() = 0;
    // Makes the voice at `index` of the installed voices the current one.
    virtual void selectVoice(std::uint32_t index) = 0;
    virtual double prosody(Prosody option) = 0;
    virtual void setProsody(Prosody option, double value) = 0;
    // Shortens the silence appended after an utterance to the minimum.
    virtual void setMinimalAppendedSilence() = 0;
    // Starts synthesizing; `done` is called exactly once, on a worker thread, unless this
    // call throws, in which case it is never called.
    virtual void synthesizeSsml(const Text& ssml, SynthesisDone done) = 0;
};

class SpeechPlatform {
public:
    virtual ~SpeechPlatform() = default;

    virtual std::shared_ptr<Synthesizer> createSynthesizer() = 0;
    // The installed voices in the platform's order.
    virtual std::vector<Voice> installedVoices() = 0;
    virtual bool isApiContractPresent(TextView contract, std::uint16_t major, std::uint16_t minor) = 0;
};

}  // namespace ostrevan
