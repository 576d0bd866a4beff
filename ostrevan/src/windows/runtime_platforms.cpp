/*
 * Supplies the Windows Runtime speech and OCR platforms; the System argument is unused.
 */
#include "windows/platforms.hpp"
#include "windows/runtime_ocr.hpp"
#include "windows/runtime_speech.hpp"

namespace ostrevan::windows {

Platforms makePlatforms(System& /*system*/) { return {makeRuntimeSpeechPlatform(), makeRuntimeOcrPlatform()}; }

}  // namespace ostrevan::windows
