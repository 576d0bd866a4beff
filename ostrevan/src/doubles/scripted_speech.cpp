/*
 * Implements the scripted speech platform and its synthesizers. The platform keeps voices,
 * contract version, the synthesis script and every synthesizer it created under its mutex. Each
 * synthesizer keeps its voice index, prosody, silence flag and the texts it was given under its
 * own mutex, and reaches into the platform for failures, voices, the script and the completion
 * gate. Every operation checks its scripted failure before acting, and synthesis runs the script
 * at once and hands the result to the gate.
 */
#include "doubles/scripted_speech.hpp"

#include "doubles/platform_errors.hpp"

namespace ostrevan::doubles {

namespace {

class ScriptedAudio final : public AudioBuffer {
public:
    explicit ScriptedAudio(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const std::uint8_t> bytes() const override { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

SynthesisScript echoSynthesis() {
    return [](const Text& ssml) -> std::expected<ScriptedSpeech, PlatformError> {
        // The SSML's UTF-16 code units are reinterpreted as bytes in the machine's byte order, so
        // the audio has two bytes per code unit; e.g. u"ab" gives 4 bytes.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ssml.data());
        return ScriptedSpeech{{bytes, bytes + ssml.size() * sizeof(char16_t)}, {}};
    };
}

// ---- ScriptedSpeechPlatform ----

ScriptedSpeechPlatform::ScriptedSpeechPlatform(WorkQueue& completions) : gate_(completions) {}

void ScriptedSpeechPlatform::setVoices(std::vector<Voice> voices) {
    std::lock_guard lock(mutex_);
    voices_ = std::move(voices);
}

void ScriptedSpeechPlatform::setContractVersion(std::uint16_t major, std::uint16_t minor) {
    std::lock_guard lock(mutex_);
    // Major goes in the high 16 bits and minor in the low, so one integer comparison orders
    // versions; e.g. 10.0 packs to 0x000A0000, below 10.1 at 0x000A0001.
    contractVersion_ = std::uint32_t{major} << 16 | minor;
}

void ScriptedSpeechPlatform::setSynthesis(SynthesisScript script) {
    std::lock_guard lock(mutex_);
    synthesis_ = std::move(script);
}

void ScriptedSpeechPlatform::fail(SpeechOperation operation, std::exception_ptr error) {
    failures_.set(operation, std::move(error));
}

// Removes a failure set by fail, so later calls of that operation go ahead.
void ScriptedSpeechPlatform::succeed(SpeechOperation operation) { failures_.clear(operation); }

void ScriptedSpeechPlatform::holdCompletions() { gate_.hold(); }

void ScriptedSpeechPlatform::releaseCompletions() { gate_.release(); }

std::vector<std::shared_ptr<ScriptedSynthesizer>> ScriptedSpeechPlatform::synthesizers() const {
    std::lock_guard lock(mutex_);
    return synthesizers_;
}

std::shared_ptr<Synthesizer> ScriptedSpeechPlatform::createSynthesizer() {
    failures_.check(SpeechOperation::CreateSynthesizer);
    // The platform keeps a shared reference to each synthesizer, so every one stays alive while
    // the platform does and synthesizers() can report it.
    auto synthesizer = std::make_shared<ScriptedSynthesizer>(*this);
    std::lock_guard lock(mutex_);
    synthesizers_.push_back(synthesizer);
    return synthesizer;
}

std::vector<Voice> ScriptedSpeechPlatform::installedVoices() {
    failures_.check(SpeechOperation::InstalledVoices);
    std::lock_guard lock(mutex_);
    return voices_;
}

bool ScriptedSpeechPlatform::isApiContractPresent(TextView contract, std::uint16_t major, std::uint16_t minor) {
    failures_.check(SpeechOperation::ContractQuery);
    std::lock_guard lock(mutex_);
    // Only this contract name counts; e.g. with 10.0 set, asking for 5.0 gives true and 10.1
    // false. With nothing set the version is 0, so only 0.0 is present.
    return contract == u"Windows.Foundation.UniversalApiContract" &&
           (std::uint32_t{major} << 16 | minor) <= contractVersion_;
}

// ---- ScriptedSynthesizer ----

ScriptedSynthesizer::ScriptedSynthesizer(ScriptedSpeechPlatform& platform) : platform_(platform) {}

bool ScriptedSynthesizer::hasMinimalAppendedSilence() const {
    std::lock_guard lock(mutex_);
    return minimalAppendedSilence_;
}

std::vector<Text> ScriptedSynthesizer::synthesizedTexts() const {
    std::lock_guard lock(mutex_);
    return synthesizedTexts_;
}

Voice ScriptedSynthesizer::voice() {
    platform_.failures_.check(SpeechOperation::CurrentVoice);
    // Voices come through installedVoices, so its scripted failure makes voice() throw too, and
    // the stored index is checked against the voices as they are now, which setVoices may have
    // shortened since selectVoice.
    const std::vector<Voice> voices = platform_.installedVoices();
    std::lock_guard lock(mutex_);
    if (voiceIndex_ >= voices.size()) throw PlatformError{kBoundsError, kBoundsMessage};
    return voices[voiceIndex_];
}

void ScriptedSynthesizer::selectVoice(std::uint32_t index) {
    platform_.failures_.check(SpeechOperation::SelectVoice);
    // The index is checked before it is stored, so a rejected select keeps the previous voice.
    if (index >= platform_.installedVoices().size()) throw PlatformError{kBoundsError, kBoundsMessage};
    std::lock_guard lock(mutex_);
    voiceIndex_ = index;
}

double ScriptedSynthesizer::prosody(Prosody option) {
    platform_.failures_.check(SpeechOperation::ReadProsody);
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an option not in the map; pitch, volume and rate start at
    // 1.0.
    return prosody_.at(option);
}

void ScriptedSynthesizer::setProsody(Prosody option, double value) {
    platform_.failures_.check(SpeechOperation::WriteProsody);
    std::lock_guard lock(mutex_);
    prosody_[option] = value;
}

void ScriptedSynthesizer::setMinimalAppendedSilence() {
    platform_.failures_.check(SpeechOperation::AppendedSilence);
    std::lock_guard lock(mutex_);
    minimalAppendedSilence_ = true;
}

void ScriptedSynthesizer::synthesizeSsml(const Text& ssml, SynthesisDone done) {
    platform_.failures_.check(SpeechOperation::StartSynthesis);
    SynthesisScript script;
    {
        // The platform lock and this synthesizer's lock are taken one after the other, never
        // nested.
        std::lock_guard platformLock(platform_.mutex_);
        script = platform_.synthesis_;
    }
    {
        std::lock_guard lock(mutex_);
        synthesizedTexts_.push_back(ssml);
    }
    // The script runs on the caller's thread; an error result reaches done as unexpected, and a
    // success becomes new audio holding a copy of the scripted bytes, plus its markers.
    platform_.gate_.deliver([done = std::move(done), result = script(ssml)] {
        if (!result) return done(std::unexpected(result.error()));
        done(Speech{std::make_unique<ScriptedAudio>(result->audio), result->markers});
    });
}

}  // namespace ostrevan::doubles
