#pragma once
// A speech platform that plays a script: installed voices, the highest API contract
// version, what synthesis yields for a text, which operations fail, and whether
// completions are held back. Completions come from the work queue, as on Windows.

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/speech_platform.hpp"
#include "core/system.hpp"
#include "doubles/completion_gate.hpp"
#include "doubles/failures.hpp"

namespace ostrevan::doubles {

enum class SpeechOperation {
    CreateSynthesizer,
    InstalledVoices,
    ContractQuery,
    CurrentVoice,
    SelectVoice,
    ReadProsody,
    WriteProsody,
    AppendedSilence,
    StartSynthesis,
};

// What synthesis of one text yields.
struct ScriptedSpeech {
    std::vector<std::uint8_t> audio;
    std::vector<Marker> markers;
};
using SynthesisScript = std::function<std::expected<ScriptedSpeech, PlatformError>(const Text& ssml)>;

// Audio: the text's code units as bytes; no markers.
SynthesisScript echoSynthesis();

class ScriptedSynthesizer;

class ScriptedSpeechPlatform final : public SpeechPlatform {
public:
    explicit ScriptedSpeechPlatform(WorkQueue& completions);

    void setVoices(std::vector<Voice> voices);
    // The highest version of the universal API contract that is present.
    void setContractVersion(std::uint16_t major, std::uint16_t minor);
    void setSynthesis(SynthesisScript script);
    void fail(SpeechOperation operation, std::exception_ptr error);
    void succeed(SpeechOperation operation);
    void holdCompletions();
    void releaseCompletions();

    // The synthesizers created so far, oldest first.
    std::vector<std::shared_ptr<ScriptedSynthesizer>> synthesizers() const;

    std::shared_ptr<Synthesizer> createSynthesizer() override;
    std::vector<Voice> installedVoices() override;
    bool isApiContractPresent(TextView contract, std::uint16_t major, std::uint16_t minor) override;

private:
    friend class ScriptedSynthesizer;

    CompletionGate gate_;
    Failures<SpeechOperation> failures_;
    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    std::uint32_t contractVersion_ = 0;
    SynthesisScript synthesis_ = echoSynthesis();
    std::vector<std::shared_ptr<ScriptedSynthesizer>> synthesizers_;
};

class ScriptedSynthesizer final : public Synthesizer {
public:
    explicit ScriptedSynthesizer(ScriptedSpeechPlatform& platform);

    bool hasMinimalAppendedSilence() const;
    std::vector<Text> synthesizedTexts() const;

    Voice voice() override;
    void selectVoice(std::uint32_t index) override;
    double prosody(Prosody option) override;
    void setProsody(Prosody option, double value) override;
    void setMinimalAppendedSilence() override;
    void synthesizeSsml(const Text& ssml, SynthesisDone done) override;

private:
    ScriptedSpeechPlatform& platform_;
    mutable std::mutex mutex_;
    std::uint32_t voiceIndex_ = 0;
    std::map<Prosody, double> prosody_{{Prosody::Pitch, 1.0}, {Prosody::Volume, 1.0}, {Prosody::Rate, 1.0}};
    bool minimalAppendedSilence_ = false;
    std::vector<Text> synthesizedTexts_;
};

}  // namespace ostrevan::doubles
