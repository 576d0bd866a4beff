/*
 * Builds the callbacks handed to the library; each copies what it receives, keeps a null pointer
 * apart from empty data, tags the call with the calling thread's number and records it.
 */
#include "support/calls.hpp"

namespace ostrevan::testing {

SpeechCallback SpeechCalls::callback() {
    return [this](const std::uint8_t* audio, std::int32_t length, const char16_t* markers) {
        SpeechCall call{std::nullopt, length, std::nullopt, threads_.current()};
        if (audio) call.audio.emplace(audio, audio + length);
        if (markers) call.markers.emplace(markers);
        add(std::move(call));
    };
}

OcrCallback OcrCalls::callback() {
    return [this](const char16_t* json) {
        add(OcrCall{json ? std::optional<Text>(json) : std::nullopt, threads_.current()});
    };
}

}  // namespace ostrevan::testing
