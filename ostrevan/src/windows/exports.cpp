// The 18 exports: standard calling convention, names given by Ostrevan.def. They only
// convert between the host's types and the library's; the logic, its log lines and its
// failure handling live in the speech and OCR sides.

#include <windows.h>
#include <oleauto.h>

#include "core/oneCoreSpeech.hpp"
#include "core/uwpOcr.hpp"
#include "windows/host_system.hpp"
#include "windows/platforms.hpp"

namespace {

using namespace ostrevan;

// Constructed at load in this order, the speech side before the OCR side, and destroyed
// at unload in the reverse order.
struct Library {
    // Members are built in declaration order: the host, then platforms made from its system, then
    // the two sides that refer to both, so none refers to a member not yet built.
    windows::HostSystem host;
    windows::Platforms platforms = windows::makePlatforms(host.system);
    OcSpeech speech{host.system, *platforms.speech};
    UwpOcrService ocr{host.system, *platforms.ocr};
};

// A namespace-scope object, so it is built while the library loads, before any export can run.
Library library;

using HostSpeechCallback = void(__cdecl*)(unsigned char* audio, int length, const wchar_t* markers);
using HostOcrCallback = void(__cdecl*)(const wchar_t* json);

// These casts rely on wchar_t and char16_t both being 16-bit UTF-16 units, as on Windows.
const char16_t* text(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
const wchar_t* hostText(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
// No copy is made: the pointer the library returns is handed out as the BSTR as it is.
BSTR hostString(char16_t* text) { return reinterpret_cast<BSTR>(text); }

SpeechCallback speechCallback(HostSpeechCallback callback) {
    // A null host callback stays an empty function, so the sides see no callback at all rather
    // than one that calls through null.
    if (!callback) return nullptr;
    return [callback](const std::uint8_t* audio, std::int32_t length, const char16_t* markers) {
        // The host's signature takes a non-const pointer, so const is cast away; the audio is
        // passed through without copying.
        callback(const_cast<unsigned char*>(audio), length, hostText(markers));
    };
}

OcrCallback ocrCallback(HostOcrCallback callback) {
    if (!callback) return nullptr;
    return [callback](const char16_t* json) { callback(hostText(json)); };
}

}  // namespace

extern "C" {

// The boolean crosses as int, 1 for true and 0 for false.
int __stdcall ocSpeech_supportsProsodyOptions() noexcept { return library.speech.supportsProsodyOptions() ? 1 : 0; }

void* __stdcall ocSpeech_initialize(HostSpeechCallback callback) noexcept {
    // The const token from initialize is handed out as a plain void*, which terminate and the
    // other speech exports take back.
    return const_cast<void*>(library.speech.initialize(speechCallback(callback)));
}

void __stdcall ocSpeech_terminate(void* token) noexcept { library.speech.terminate(token); }

void __stdcall ocSpeech_speak(void* token, const wchar_t* ssml) noexcept { library.speech.speak(token, text(ssml)); }

BSTR __stdcall ocSpeech_getVoices(void* token) noexcept { return hostString(library.speech.getVoices(token)); }

const wchar_t* __stdcall ocSpeech_getCurrentVoiceId(void* token) noexcept {
    return hostText(library.speech.getCurrentVoiceId(token));
}

void __stdcall ocSpeech_setVoice(void* token, unsigned int index) noexcept { library.speech.setVoice(token, index); }

const wchar_t* __stdcall ocSpeech_getCurrentVoiceLanguage(void* token) noexcept {
    return hostText(library.speech.getCurrentVoiceLanguage(token));
}

// Each prosody getter and setter passes the token on with its own Prosody option; pitch, volume
// and rate differ only in that option.
double __stdcall ocSpeech_getPitch(void* token) noexcept { return library.speech.prosody(token, Prosody::Pitch); }

void __stdcall ocSpeech_setPitch(void* token, double value) noexcept {
    library.speech.setProsody(token, Prosody::Pitch, value);
}

double __stdcall ocSpeech_getVolume(void* token) noexcept { return library.speech.prosody(token, Prosody::Volume); }

void __stdcall ocSpeech_setVolume(void* token, double value) noexcept {
    library.speech.setProsody(token, Prosody::Volume, value);
}

double __stdcall ocSpeech_getRate(void* token) noexcept { return library.speech.prosody(token, Prosody::Rate); }

void __stdcall ocSpeech_setRate(void* token, double value) noexcept {
    library.speech.setProsody(token, Prosody::Rate, value);
}

void* __stdcall uwpOcr_initialize(const wchar_t* language, HostOcrCallback callback) noexcept {
    // The UwpOcr address becomes the host's handle; it is NULL when the language has no engine or
    // initialisation fails.
    return library.ocr.initialize(text(language), ocrCallback(callback));
}

// The host's handle is turned back into the UwpOcr pointer that uwpOcr_initialize gave out.
void __stdcall uwpOcr_terminate(void* handle) noexcept { library.ocr.terminate(static_cast<UwpOcr*>(handle)); }

void __stdcall uwpOcr_recognize(void* handle, const unsigned char* pixels, unsigned int width,
                                unsigned int height) noexcept {
    // Returns once the image is copied; the result reaches the host's callback later, from a
    // worker thread.
    library.ocr.recognize(static_cast<UwpOcr*>(handle), pixels, width, height);
}

// Each recognition language's tag followed by a semicolon, in one string allocated by the OCR
// side.
BSTR __stdcall uwpOcr_getLanguages() noexcept { return hostString(library.ocr.getLanguages()); }

}  // extern "C"
