#include "doubles/scripted_ocr.hpp"
#include "doubles/scripted_speech.hpp"
#include "windows/platforms.hpp"

namespace ostrevan::windows {

// The test library's script: two voices whose fields hold the separators of the voice
// list, every option of contract version 6, synthesis that echoes the text, and two
// recognition languages whose engines name the image size.
Platforms makePlatforms(System& system) {
    auto speech = std::make_unique<doubles::ScriptedSpeechPlatform>(system.queue);
    speech->setVoices({{u"voice-1", u"en-US", u"First"}, {u"voice|2", u"de-DE", u"Second: deutsch"}});
    speech->setContractVersion(6, 0);
    auto ocr = std::make_unique<doubles::ScriptedOcrPlatform>(system.queue);
    ocr->setLanguages({u"en-US", u"de-DE"});
    return {std::move(speech), std::move(ocr)};
}

}  // namespace ostrevan::windows
