/*
 * Implements the speech exports on top of one OcSpeechState. initialize and terminate take
 * stateMutex_ exclusively, with a timeout, and change the state. The query and setter exports read
 * the synthesizer only through the state's own lock, via withSynth. speak checks its input and
 * queues a SpeechJob; the worker starts synthesis, and its completion formats the audio and
 * markers for protectedCallback_, which delivers them under a shared try-lock and only while the
 * token is still valid. Each export's work runs inside guarded, so a failure ends as one error
 * line and the export's neutral result.
 */
#include "core/oneCoreSpeech.hpp"

#include <optional>
#include <utility>

#include "core/failure.hpp"
#include "core/markers.hpp"

namespace ostrevan {

namespace {

// The contract name that isUniversalApiContractPresent_ asks the platform about, with the version
// its caller gives.
constexpr TextView kUniversalApiContract = u"Windows.Foundation.UniversalApiContract";
// A static empty text, so the neutral result of the voice getters stays valid after they return.
constexpr char16_t kEmptyText[] = u"";

struct ProsodyExports {
    TextView getter;
    TextView setter;
};

// Maps a prosody option to the export names used in its log lines; Rate, and any value outside the
// enum, falls through to the rate names.
ProsodyExports prosodyExports(Prosody option) {
    switch (option) {
        case Prosody::Pitch:
            return {u"ocSpeech_getPitch", u"ocSpeech_setPitch"};
        case Prosody::Volume:
            return {u"ocSpeech_getVolume", u"ocSpeech_setVolume"};
        case Prosody::Rate:
            break;
    }
    return {u"ocSpeech_getRate", u"ocSpeech_setRate"};
}

}  // namespace

// ---- OcSpeechState ----

OcSpeechState::OcSpeechState(LogContext& log, SpeechPlatform& platform) : log_(log), platform_(platform) {}

// initialize calls this while holding stateMutex_ exclusively, which keeps the terminated check
// and the later store together even though each takes the state lock separately.
Token OcSpeechState::activate(SpeechCallback callback) {
    constexpr TextView kFunction = u"OcSpeechState::activate";
    log_.info(kFunction, u"Activating");
    if (!isTerminated()) {
        log_.error(kFunction, u"Unable to activate if not terminated.");
        return nullptr;
    }
    // Without a callback nothing is stored: the state stays terminated and can still be activated.
    if (!callback) {
        log_.error(kFunction, u"Activating failed");
        return nullptr;
    }
    // Created with no lock held; if this throws, nothing has been stored, so the state stays
    // terminated and the exception reaches initialize's guarded.
    std::shared_ptr<Synthesizer> synthesizer = platform_.createSynthesizer();
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
    synthesizer_ = std::move(synthesizer);
    // The token handed back is the synthesizer's address.
    return synthesizer_.get();
}

void OcSpeechState::terminate() {
    constexpr TextView kFunction = u"OcSpeechState::terminate";
    log_.info(kFunction, u"Terminating");
    std::unique_lock lock(mutex_);
    // The log line is written after unlocking, so the state lock is never held across a log call.
    if (!isActiveLocked()) {
        lock.unlock();
        log_.error(kFunction, u"Unable to terminate if not active");
        return;
    }
    // One entry is added per terminate, and nothing here ever removes one.
    terminatedTokens_.push_back({synthesizer_.get(), synthesizer_});
    synthesizer_.reset();
    callback_ = nullptr;
}

bool OcSpeechState::isTerminated() const {
    std::lock_guard lock(mutex_);
    // Terminated means both members are empty; activate sets both and terminate clears both.
    return !synthesizer_ && !callback_;
}

bool OcSpeechState::isTokenValid(Token token) const {
    std::lock_guard lock(mutex_);
    return isTokenValidLocked(token);
}

// The validity check and the copy share one lock, so the returned synthesizer is the one the token
// names, and the copy keeps it alive even if terminate follows.
std::shared_ptr<Synthesizer> OcSpeechState::getSynth(Token token) const {
    std::lock_guard lock(mutex_);
    return isTokenValidLocked(token) ? synthesizer_ : nullptr;
}

// Not tied to any token, so callers check the token first.
SpeechCallback OcSpeechState::getCallback() const {
    std::lock_guard lock(mutex_);
    return callback_;
}

bool OcSpeechState::isActiveLocked() const { return synthesizer_ && callback_; }

bool OcSpeechState::isTokenValidLocked(Token token) const {
    // Valid only while the state is active, the token is non-null, it equals the current
    // synthesizer's address, and it is not in the terminated list.
    return isActiveLocked() && token != nullptr && token == synthesizer_.get() && !isTokenTerminated_(token);
}

// A linear scan over every terminated token, so its cost grows with the number of terminations.
bool OcSpeechState::isTokenTerminated_(Token token) const {
    for (const TerminatedToken& entry : terminatedTokens_) {
        if (entry.token == token) return true;
    }
    return false;
}

// ---- OcSpeech ----

OcSpeech::OcSpeech(System& system, SpeechPlatform& platform, std::chrono::milliseconds lockTimeout)
    : system_(system),
      platform_(platform),
      lockTimeout_(lockTimeout),
      log_(system.log, system.threads),
      state_(log_, platform) {}

// Tries once without waiting, then waits up to lockTimeout_. On timeout it logs and returns a lock
// that does not own the mutex, which callers test with owns_lock. With the default of 3000 ms, a
// host callback that runs longer than that makes initialize or terminate give up.
std::unique_lock<std::shared_timed_mutex> OcSpeech::getUniqueLock_(TextView message) {
    std::unique_lock lock(stateMutex_, std::defer_lock);
    if (!lock.try_lock() && !lock.try_lock_for(lockTimeout_)) {
        log_.error(u"getUniqueLock_", u"Unable to lock after timeout: " + Text(message));
    }
    return lock;
}

bool OcSpeech::isUniversalApiContractPresent_(std::uint16_t major, std::uint16_t minor) {
    return platform_.isApiContractPresent(kUniversalApiContract, major, minor);
}

void OcSpeech::preventEndUtteranceSilence_(Synthesizer& synthesizer) {
    constexpr TextView kFunction = u"preventEndUtteranceSilence_";
    // Shorter trailing silence is a nicety: a platform that refuses it must not cost the activation.
    guarded(log_, kFunction, [] {}, [&] {
        // Contract version 6.0 is the test for whether setMinimalAppendedSilence is offered.
        if (isUniversalApiContractPresent_(6, 0)) {
            synthesizer.setMinimalAppendedSilence();
            log_.info(kFunction, u"AppendedSilence supported");
        } else {
            log_.info(kFunction, u"AppendedSilence not supported");
        }
    });
}

// Prosody options count as supported when contract version 5.0 is present; a platform failure
// gives false.
bool OcSpeech::supportsProsodyOptions() {
    return guarded(log_, u"ocSpeech_supportsProsodyOptions", [] { return false; },
                   [&] { return isUniversalApiContractPresent_(5, 0); });
}

Token OcSpeech::initialize(SpeechCallback callback) {
    constexpr TextView kFunction = u"ocSpeech_initialize";
    return guarded(log_, kFunction, [] { return Token{}; }, [&]() -> Token {
        log_.info(kFunction, u"ocSpeech_initialize");
        const auto lock = getUniqueLock_(u"ocSpeech_initialize");
        // On timeout the state is left untouched and the export returns NULL.
        if (!lock.owns_lock()) return nullptr;
        const Token token = state_.activate(std::move(callback));
        // getSynth doubles as the success test: it is empty whenever activate returned NULL.
        const std::shared_ptr<Synthesizer> synthesizer = state_.getSynth(token);
        if (!synthesizer) {
            log_.error(kFunction, u"Unable to initialize.");
            return nullptr;
        }
        // Runs while the exclusive lock is still held; its failures only log, and the token is
        // still returned.
        preventEndUtteranceSilence_(*synthesizer);
        return token;
    });
}

void OcSpeech::terminate(Token token) {
    constexpr TextView kFunction = u"ocSpeech_terminate";
    guarded(log_, kFunction, [] {}, [&] {
        // The token appears as fixed-width hexadecimal, for example 16 digits in a 64-bit build.
        const Text message = u"ocSpeech_terminate, token: " + pointerText(token);
        log_.info(kFunction, message);
        const auto lock = getUniqueLock_(message);
        if (!lock.owns_lock()) return;
        // An invalid or already terminated token only logs; the state is not changed.
        if (state_.isTokenValid(token)) {
            state_.terminate();
        } else {
            log_.error(kFunction, u"ocSpeech_terminate error");
        }
    });
}

void OcSpeech::speak(Token token, const char16_t* ssml) {
    constexpr TextView kFunction = u"ocSpeech_speak";
    guarded(log_, kFunction, [] {}, [&] {
        // speak takes no stateMutex_ lock. A terminate that lands between these checks can empty
        // getSynth or getCallback, which is why each one is tested again.
        if (!state_.isTokenValid(token)) {
            log_.error(kFunction, u"speak error: invalid token" + pointerText(token));
            return;
        }
        std::shared_ptr<Synthesizer> synthesizer = state_.getSynth(token);
        if (!synthesizer) {
            log_.error(kFunction, u"speak error: synth not valid.");
            return;
        }
        SpeechCallback callback = state_.getCallback();
        if (!callback) {
            log_.error(kFunction, u"speak error: call back not valid");
            return;
        }
        // A null SSML is refused only after the token checks, so an invalid token is reported
        // first.
        if (!ssml) {
            log_.error(kFunction, u"speak error: SSML text is NULL");
            return;
        }
        // The job copies the SSML and holds the synthesizer and callback, so the queued work does
        // not depend on the host's pointer or on a later terminate. If submit throws, guarded logs
        // it and no callback is made.
        system_.queue.submit([this, job = SpeechJob{token, Text(ssml), std::move(synthesizer), std::move(callback)}] {
            speakTask(job);
        });
    });
}

void OcSpeech::speakTask(SpeechJob job) {
    // The job moves into a shared pointer so that the completion lambda can own it after this task
    // returns.
    const auto shared = std::make_shared<const SpeechJob>(std::move(job));
    try {
        shared->synthesizer->synthesizeSsml(
            shared->ssml, [this, shared](SynthesisOutcome outcome) { finishSpeaking(*shared, std::move(outcome)); });
    } catch (...) {
        // A synthesizeSsml that throws never calls done, so this is the only delivery for the job.
        failSpeaking(*shared);
    }
}

void OcSpeech::finishSpeaking(const SpeechJob& job, SynthesisOutcome outcome) {
    // A failure reported by the platform is logged with its code and delivered as the NULL triple.
    if (!outcome) {
        log_.error(u"speak", platformErrorText(outcome.error()));
        protectedCallback_(job.token, nullptr, job.callback);
        return;
    }
    // data is filled inside the try and used outside it, so an exception from the host's callback
    // cannot reach failSpeaking and cause a second delivery.
    std::optional<SpeechData> data;
    try {
        data.emplace(SpeechData{std::move(outcome->audio), formatMarkers_(outcome->markers)});
    } catch (...) {
        failSpeaking(job);
        return;
    }
    protectedCallback_(job.token, &*data, job.callback);
}

// Must run inside a catch block, because describeCurrentException rethrows the exception being
// handled.
void OcSpeech::failSpeaking(const SpeechJob& job) {
    log_.error(u"speak", describeCurrentException(u"Exception in OcSpeech::speak: ", u"Unexpected error in speak"));
    protectedCallback_(job.token, nullptr, job.callback);
}

void OcSpeech::protectedCallback_(Token token, const SpeechData* data, const SpeechCallback& callback) {
    // Never waits: while initialize or terminate holds the lock, the delivery is dropped.
    std::shared_lock lock(stateMutex_, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // Drops the delivery for an activation that was terminated after its job was queued.
    if (!state_.isTokenValid(token)) {
        log_.info(u"protectedCallback_", u"not calling CB, token: " + pointerText(token));
        return;
    }
    if (!data) {
        callback(nullptr, 0, nullptr);
        return;
    }
    const std::span<const std::uint8_t> audio = data->audio->bytes();
    // The pointers are valid only during the call: the audio buffer and the markers text belong to
    // finishSpeaking's local data.
    callback(audio.data(), static_cast<std::int32_t>(audio.size()), data->markers.c_str());
}

// The shared path of the query and setter exports: it fetches the synthesizer for the token, logs
// `refusal` and returns neutral() when there is none, and otherwise runs `body`. `where` is
// forwarded, so log lines name the export's call site rather than this template.
template <typename Neutral, typename Body>
auto OcSpeech::withSynth(Token token, TextView function, TextView refusal, Neutral&& neutral, Body&& body,
                         std::source_location where) {
    return guarded(
        log_, function, neutral,
        [&] {
            const std::shared_ptr<Synthesizer> synthesizer = state_.getSynth(token);
            if (!synthesizer) {
                log_.error(function, refusal, where);
                return neutral();
            }
            return body(*synthesizer);
        },
        where);
}

// Even the refusal result is an allocated empty text, like the voice list itself.
char16_t* OcSpeech::getVoices(Token token) {
    return withSynth(
        token, u"ocSpeech_getVoices", u"voices error", [this] { return system_.strings.allocate(u""); },
        [this](Synthesizer&) {
            // The synthesizer goes unused: the voices come from the platform, and the token only
            // gates access. Two voices give "id1:en-US:A|id2:de-DE:B".
            const std::vector<Voice> voices = platform_.installedVoices();
            Text list;
            for (const Voice& voice : voices) {
                if (&voice != &voices.front()) list += u'|';
                list += voice.id + u':' + voice.language + u':' + voice.displayName;
            }
            return system_.strings.allocate(list);
        });
}

const char16_t* OcSpeech::getCurrentVoiceId(Token token) {
    // Interning keeps the returned pointer valid after the temporary Voice is gone; asking again
    // for the same id returns the same pointer.
    return withSynth(
        token, u"ocSpeech_getCurrentVoiceId", u"ocSpeech_getCurrentVoiceId error", [] { return kEmptyText; },
        [this](Synthesizer& synthesizer) { return voiceTexts_.intern(synthesizer.voice().id); });
}

const char16_t* OcSpeech::getCurrentVoiceLanguage(Token token) {
    return withSynth(
        token, u"ocSpeech_getCurrentVoiceLanguage", u"ocSpeech_getCurrentVoiceLanguage error",
        [] { return kEmptyText; },
        [this](Synthesizer& synthesizer) { return voiceTexts_.intern(synthesizer.voice().language); });
}

// The index counts the installed voices in the platform's order, the same list getVoices reports.
void OcSpeech::setVoice(Token token, std::uint32_t index) {
    withSynth(
        token, u"ocSpeech_setVoice", u"ocSpeech_setVoice error", [] {},
        [index](Synthesizer& synthesizer) { synthesizer.selectVoice(index); });
}

double OcSpeech::prosody(Token token, Prosody option) {
    // The getter's export name also names the refusal, so Pitch logs "ocSpeech_getPitch" and
    // "ocSpeech_getPitch error".
    const TextView function = prosodyExports(option).getter;
    return withSynth(
        token, function, Text(function) + u" error", [] { return 0.0; },
        [option](Synthesizer& synthesizer) { return synthesizer.prosody(option); });
}

void OcSpeech::setProsody(Token token, Prosody option, double value) {
    const TextView function = prosodyExports(option).setter;
    withSynth(
        token, function, Text(function) + u" error", [] {},
        [option, value](Synthesizer& synthesizer) { synthesizer.setProsody(option, value); });
}

}  // namespace ostrevan
