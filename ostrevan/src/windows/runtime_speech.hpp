#pragma once

#include <memory>

#include "core/speech_platform.hpp"

namespace ostrevan::windows {

// Speech synthesis with the voices installed in Windows (Windows.Media.SpeechSynthesis).
std::unique_ptr<SpeechPlatform> makeRuntimeSpeechPlatform();

}  // namespace ostrevan::windows
