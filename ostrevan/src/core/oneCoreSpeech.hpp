#pragma once
// The speech side: one active synthesizer at a time, identified by a token, and the
// exports that query, configure and speak with it. Its log lines name this file as
// their source.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <source_location>
#include <vector>

#include "core/log_context.hpp"
#include "core/speech_platform.hpp"
#include "core/system.hpp"
#include "core/text.hpp"
#include "core/text_pool.hpp"

namespace ostrevan {

// Identifies one activation: the address of the synthesizer it created. NULL is no token.
using Token = const void*;

// The host's speech callback: the whole audio and the markers text, or (NULL, 0, NULL)
// when synthesis failed.
using SpeechCallback = std::function<void(const std::uint8_t* audio, std::int32_t length, const char16_t* markers)>;

// The synthesizer and callback of the current activation, and every terminated token
// with its synthesizer. Terminated synthesizers stay referenced while the library is
// loaded, so no later activation can carry an old token's value. Each operation takes
// the state's own short lock; none holds it across a platform call or a log line.
class OcSpeechState {
public:
    OcSpeechState(LogContext& log, SpeechPlatform& platform);

    // Creates a synthesizer and makes the state active; NULL when the state was not
    // terminated or the callback is empty (the state then stays as it was).
    Token activate(SpeechCallback callback);
    void terminate();

    bool isTerminated() const;
    bool isTokenValid(Token token) const;
    // The synthesizer when the token is valid, else empty.
    std::shared_ptr<Synthesizer> getSynth(Token token) const;
    // The current callback, whatever the token.
    SpeechCallback getCallback() const;

private:
    struct TerminatedToken {
        Token token;
        std::shared_ptr<Synthesizer> synthesizer;
    };

    bool isActiveLocked() const;
    bool isTokenValidLocked(Token token) const;
    bool isTokenTerminated_(Token token) const;

    LogContext& log_;
    SpeechPlatform& platform_;
    mutable std::mutex mutex_;
    std::shared_ptr<Synthesizer> synthesizer_;
    SpeechCallback callback_;
    std::vector<TerminatedToken> terminatedTokens_;
};

// The logic of the speech exports. Initialize and terminate hold `stateMutex` exclusively;
// a delivery to the host holds it shared while the host's callback runs, so terminate
// waits (up to the lock timeout) for running callbacks and none starts after it.
class OcSpeech {
public:
    static constexpr std::chrono::milliseconds kLockTimeout{3000};

    OcSpeech(System& system, SpeechPlatform& platform, std::chrono::milliseconds lockTimeout = kLockTimeout);

    bool supportsProsodyOptions();
    Token initialize(SpeechCallback callback);
    void terminate(Token token);
    // Returns at once; the callback comes later from a worker thread.
    void speak(Token token, const char16_t* ssml);

    // "{id}:{language}:{display name}" per installed voice, joined by "|", allocated for the caller.
    char16_t* getVoices(Token token);
    // Texts owned by the library; they stay valid while it is loaded.
    const char16_t* getCurrentVoiceId(Token token);
    const char16_t* getCurrentVoiceLanguage(Token token);
    void setVoice(Token token, std::uint32_t index);
    double prosody(Token token, Prosody option);
    void setProsody(Token token, Prosody option, double value);

private:
    struct SpeechJob {
        Token token;
        Text ssml;
        std::shared_ptr<Synthesizer> synthesizer;
        SpeechCallback callback;
    };
    struct SpeechData {
        std::unique_ptr<AudioBuffer> audio;
        Text markers;
    };

    std::unique_lock<std::shared_timed_mutex> getUniqueLock_(TextView message);
    void preventEndUtteranceSilence_(Synthesizer& synthesizer);
    bool isUniversalApiContractPresent_(std::uint16_t major, std::uint16_t minor);

    void speakTask(SpeechJob job);
    void finishSpeaking(const SpeechJob& job, SynthesisOutcome outcome);
    void failSpeaking(const SpeechJob& job);
    void protectedCallback_(Token token, const SpeechData* data, const SpeechCallback& callback);

    template <typename Neutral, typename Body>
    auto withSynth(Token token, TextView function, TextView refusal, Neutral&& neutral, Body&& body,
                   std::source_location where = std::source_location::current());

    System& system_;
    SpeechPlatform& platform_;
    std::chrono::milliseconds lockTimeout_;
    LogContext log_;
    OcSpeechState state_;
    std::shared_timed_mutex stateMutex_;
    TextPool voiceTexts_;
};

}  // namespace ostrevan
