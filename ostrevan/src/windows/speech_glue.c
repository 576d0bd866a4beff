/*
 * Wraps each speech-synthesis call the C++ side needs in one C function that takes plain
 * IInspectable pointers and returns the first failing HRESULT. COBJMACROS provides the
 * Interface_Method call macros, and initguid.h makes this file define the IID_ constants it
 * queries for. Most functions ask the object for its typed interface through QUERY, make the call
 * and release that interface before returning. Voices are enumerated as installedVoices, then
 * voiceCount and voiceAt over the returned view, then voiceTexts on each voice. synthesizeSsml
 * returns an asynchronous operation, and the stream it yields goes to streamMarkers, markerCount
 * and markerAt.
 */
#define COBJMACROS
#define WIDL_using_Windows_Foundation
#define WIDL_using_Windows_Foundation_Collections
#define WIDL_using_Windows_Media
#define WIDL_using_Windows_Media_SpeechSynthesis
#include <initguid.h>
#include <windows.media.speechsynthesis.h>

#include "windows/speech_glue.h"

/* Each function asks the object for the interface it needs, so callers never depend on
   which interface pointer they hold. */
#define QUERY(object, iid, typed) IInspectable_QueryInterface((object), &(iid), (void**)(typed))

/* The statics are asked of the factory object and released here. The vector view written to voices
   is a reference the caller must release. */
HRESULT ostrevan_installedVoices(IInspectable* synthesizerFactory, IInspectable** voices) {
    IInstalledVoicesStatic* statics = NULL;
    HRESULT result = QUERY(synthesizerFactory, IID_IInstalledVoicesStatic, &statics);
    if (FAILED(result)) return result;
    /* The out parameter is declared as IInspectable** in the header, so the typed view pointer is
       written through a cast and not queried again. */
    result = IInstalledVoicesStatic_get_AllVoices(statics, (IVectorView_VoiceInformation**)voices);
    IInstalledVoicesStatic_Release(statics);
    return result;
}

/* There is no QueryInterface here: `voices` must be the exact view pointer from
   ostrevan_installedVoices, because it is cast directly. */
HRESULT ostrevan_voiceCount(IInspectable* voices, UINT32* count) {
    return IVectorView_VoiceInformation_get_Size((IVectorView_VoiceInformation*)voices, count);
}

/* The voice written out is a reference the caller owns. Pass it to ostrevan_voiceTexts or
   ostrevan_setCurrentVoice, which query it for IVoiceInformation. */
HRESULT ostrevan_voiceAt(IInspectable* voices, UINT32 index, IInspectable** voice) {
    return IVectorView_VoiceInformation_GetAt((IVectorView_VoiceInformation*)voices, index,
                                              (IVoiceInformation**)voice);
}

/* The three strings are read in order, and reading stops at the first failure. A string written
   before the failure stays written, and the caller still owns it and must release it. */
HRESULT ostrevan_voiceTexts(IInspectable* voice, HSTRING* id, HSTRING* language, HSTRING* displayName) {
    IVoiceInformation* information = NULL;
    HRESULT result = QUERY(voice, IID_IVoiceInformation, &information);
    if (FAILED(result)) return result;
    result = IVoiceInformation_get_Id(information, id);
    if (SUCCEEDED(result)) result = IVoiceInformation_get_Language(information, language);
    if (SUCCEEDED(result)) result = IVoiceInformation_get_DisplayName(information, displayName);
    IVoiceInformation_Release(information);
    return result;
}

/* Yields the synthesizer's current voice as a caller-owned reference, in the same form
   ostrevan_voiceAt returns. */
HRESULT ostrevan_currentVoice(IInspectable* synthesizer, IInspectable** voice) {
    ISpeechSynthesizer* speech = NULL;
    HRESULT result = QUERY(synthesizer, IID_ISpeechSynthesizer, &speech);
    if (FAILED(result)) return result;
    result = ISpeechSynthesizer_get_Voice(speech, (IVoiceInformation**)voice);
    ISpeechSynthesizer_Release(speech);
    return result;
}

/* Two interfaces are acquired. Each release is guarded because either query can fail and leave its
   pointer NULL. */
HRESULT ostrevan_setCurrentVoice(IInspectable* synthesizer, IInspectable* voice) {
    ISpeechSynthesizer* speech = NULL;
    IVoiceInformation* information = NULL;
    HRESULT result = QUERY(synthesizer, IID_ISpeechSynthesizer, &speech);
    if (SUCCEEDED(result)) result = QUERY(voice, IID_IVoiceInformation, &information);
    if (SUCCEEDED(result)) result = ISpeechSynthesizer_put_Voice(speech, information);
    if (information) IVoiceInformation_Release(information);
    if (speech) ISpeechSynthesizer_Release(speech);
    return result;
}

/* Only starts synthesis. The caller must wait on the returned operation to get the stream it
   passes to ostrevan_streamMarkers. */
HRESULT ostrevan_synthesizeSsml(IInspectable* synthesizer, HSTRING ssml, IInspectable** operation) {
    ISpeechSynthesizer* speech = NULL;
    HRESULT result = QUERY(synthesizer, IID_ISpeechSynthesizer, &speech);
    if (FAILED(result)) return result;
    result = ISpeechSynthesizer_SynthesizeSsmlToStreamAsync(speech, ssml,
                                                            (IAsyncOperation_SpeechSynthesisStream**)operation);
    ISpeechSynthesizer_Release(speech);
    return result;
}

/* The markers view written out is caller-owned, and it is read with ostrevan_markerCount and
   ostrevan_markerAt. */
HRESULT ostrevan_streamMarkers(IInspectable* stream, IInspectable** markers) {
    ISpeechSynthesisStream* synthesis = NULL;
    HRESULT result = QUERY(stream, IID_ISpeechSynthesisStream, &synthesis);
    if (FAILED(result)) return result;
    result = ISpeechSynthesisStream_get_Markers(synthesis, (IVectorView_IMediaMarker**)markers);
    ISpeechSynthesisStream_Release(synthesis);
    return result;
}

HRESULT ostrevan_markerCount(IInspectable* markers, UINT32* count) {
    return IVectorView_IMediaMarker_get_Size((IVectorView_IMediaMarker*)markers, count);
}

/* The span starts at zero, so if get_Time fails *time is set to 0. For example, a marker 1.5 s
   into the audio gives 15,000,000. */
HRESULT ostrevan_markerAt(IInspectable* markers, UINT32 index, INT64* time, HSTRING* text) {
    IMediaMarker* marker = NULL;
    TimeSpan span = {0};
    HRESULT result = IVectorView_IMediaMarker_GetAt((IVectorView_IMediaMarker*)markers, index, &marker);
    if (FAILED(result)) return result;
    result = IMediaMarker_get_Time(marker, &span);
    /* The text is fetched only when the time was read, so on an earlier failure `text` is left
       untouched. */
    if (SUCCEEDED(result)) result = IMediaMarker_get_Text(marker, text);
    IMediaMarker_Release(marker);
    *time = span.Duration;
    return result;
}
