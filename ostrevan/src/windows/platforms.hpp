#pragma once

#include <memory>

#include "core/ocr_platform.hpp"
#include "core/speech_platform.hpp"
#include "core/system.hpp"

namespace ostrevan::windows {

// The platforms behind the exports. Each DLL links one definition: the Windows Runtime
// for the shipped library, scripted doubles for the test library.
struct Platforms {
    std::unique_ptr<SpeechPlatform> speech;
    std::unique_ptr<OcrPlatform> ocr;
};

Platforms makePlatforms(System& system);

}  // namespace ostrevan::windows
