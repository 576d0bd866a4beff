#ifndef OSTREVAN_SPEECH_GLUE_H
#define OSTREVAN_SPEECH_GLUE_H
/* Calls on the speech synthesis classes. They live in C because the toolchain's speech
   header compiles only as C. Objects pass as IInspectable pointers; an object returned
   through an out parameter carries a reference the caller owns. */

#include <inspectable.h>
#include <winstring.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The installed voices, asked of the speech synthesizer class's activation factory. */
HRESULT ostrevan_installedVoices(IInspectable* synthesizerFactory, IInspectable** voices);
HRESULT ostrevan_voiceCount(IInspectable* voices, UINT32* count);
HRESULT ostrevan_voiceAt(IInspectable* voices, UINT32 index, IInspectable** voice);
HRESULT ostrevan_voiceTexts(IInspectable* voice, HSTRING* id, HSTRING* language, HSTRING* displayName);

HRESULT ostrevan_currentVoice(IInspectable* synthesizer, IInspectable** voice);
HRESULT ostrevan_setCurrentVoice(IInspectable* synthesizer, IInspectable* voice);
/* The asynchronous operation that yields the synthesis stream. */
HRESULT ostrevan_synthesizeSsml(IInspectable* synthesizer, HSTRING ssml, IInspectable** operation);

HRESULT ostrevan_streamMarkers(IInspectable* stream, IInspectable** markers);
HRESULT ostrevan_markerCount(IInspectable* markers, UINT32* count);
/* A marker's time in 100-nanosecond units and its text. */
HRESULT ostrevan_markerAt(IInspectable* markers, UINT32 index, INT64* time, HSTRING* text);

#ifdef __cplusplus
}
#endif

#endif
