/*
 * Declares, as pure virtual structs, the Windows Runtime interfaces the speech and OCR code call,
 * so that each call goes through the right vtable slot. Every struct derives from IInspectable or
 * IUnknown. Its methods must stay in this exact order, because a call is resolved by position and
 * a removed or moved method shifts every later slot. The generic collection and async templates
 * carry no IID of their own, while the fixed interfaces get theirs from the declarations at the
 * end.
 */
#pragma once
// Windows Runtime interfaces the backend calls that the toolchain's headers lack,
// declared from their documented definitions (identifiers and method order). Methods
// the backend never calls keep their slot with untyped parameters.

#include <windows.h>
#include <inspectable.h>
#include <windows.storage.streams.h>

namespace ostrevan::windows::abi {

using ABI::Windows::Storage::Streams::IBuffer;

// ---- Windows.Foundation and its collections (generic: one declaration for every type) ----

struct Rect {
    // Field order and the FLOAT type must match the runtime's Rect, since get_BoundingRect writes
    // the struct by value into this layout.
    FLOAT X;
    FLOAT Y;
    FLOAT Width;
    FLOAT Height;
};

// Read-only view over Element; linesOf and recognizerLanguages walk it with get_Size, then GetAt
// for each index from 0 to size minus 1.
template <typename Element>
struct IVectorView : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, Element* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE IndexOf(Element item, UINT32* index, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, Element* items, UINT32* count) = 0;
};

// Mutable vector; JsonWriter::array reaches a JsonArray through it and calls only Append, which
// adds at the end and so keeps element order.
template <typename Element>
struct IVector : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, Element* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    // GetView is typed as IInspectable because the backend never calls it; only its slot matters.
    virtual HRESULT STDMETHODCALLTYPE GetView(IInspectable** view) = 0;
    virtual HRESULT STDMETHODCALLTYPE IndexOf(Element item, UINT32* index, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAt(UINT32 index, Element item) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertAt(UINT32 index, Element item) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAt(UINT32 index) = 0;
    // Append is the only method called, and the slots before it must stay in order for it to
    // resolve.
    virtual HRESULT STDMETHODCALLTYPE Append(Element item) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAtEnd() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, Element* items, UINT32* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReplaceAll(UINT32 count, Element* items) = 0;
};

// Handlers are typed IUnknown here, so one declaration serves every Result; the handler IID is
// supplied by the caller, as the guidOf arguments to whenCompleted show.
template <typename Result>
struct IAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    // GetResults is meaningful only after the operation has completed, which is why results are
    // read inside completion callbacks.
    virtual HRESULT STDMETHODCALLTYPE GetResults(Result* results) = 0;
};

// The progress slots come before the completion slots, so put_Completed here is third rather than
// first as in IAsyncOperation.
template <typename Result, typename Progress>
struct IAsyncOperationWithProgress : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Progress(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Progress(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IUnknown* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IUnknown** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(Result* results) = 0;
};

// ---- Windows.Foundation.Metadata ----

struct IApiInformationStatics : IInspectable {
    // Untyped and unused; only IsApiContractPresentByMajorAndMinor is called, by the speech
    // platform, so the nine earlier slots exist only to position it.
    virtual HRESULT STDMETHODCALLTYPE IsTypePresent(HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresent(HSTRING, HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsMethodPresentWithArity(HSTRING, HSTRING, UINT32, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEventPresent(HSTRING, HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsPropertyPresent(HSTRING, HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsReadOnlyPropertyPresent(HSTRING, HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsWriteablePropertyPresent(HSTRING, HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsEnumNamedValuePresent(HSTRING, HSTRING, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsApiContractPresentByMajor(HSTRING, UINT16, boolean*) = 0;
    // Writes a nonzero boolean when the named contract is installed at major.minor or later; the
    // caller turns it into bool with != 0.
    virtual HRESULT STDMETHODCALLTYPE IsApiContractPresentByMajorAndMinor(HSTRING contract, UINT16 major,
                                                                         UINT16 minor, boolean* present) = 0;
};

// ---- Windows.Storage.Streams, beyond IBuffer and its factory ----

struct IBufferByteAccess : IUnknown {
    // Derives from IUnknown, not IInspectable, because it is a classic COM interface; Buffer
    // yields a pointer into the buffer's own storage, usable only while a reference to the buffer
    // is held.
    virtual HRESULT STDMETHODCALLTYPE Buffer(BYTE** bytes) = 0;
};

// Only get_Size is called, to size the read of a synthesized stream; the other slots carry untyped
// parameters.
struct IRandomAccessStream : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT64* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Size(UINT64) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamAt(UINT64, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAt(UINT64, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Position(UINT64*) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(UINT64) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloneStream(IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanRead(boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanWrite(boolean*) = 0;
};

// ReadAsync options with no flag set.
inline constexpr INT32 kInputStreamOptionsNone = 0;

// Reached from a stream by interface query; ReadAsync fills the given buffer with up to count
// bytes.
struct IInputStream : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE ReadAsync(IBuffer* buffer, UINT32 count, INT32 options,
                                                IAsyncOperationWithProgress<IBuffer*, UINT32>** operation) = 0;
};

// ---- Windows.Media.SpeechSynthesis, beyond the toolchain's header ----

struct ISpeechSynthesizer2 : IInspectable {
    // The options come back untyped, and callers query them for the Options2 or Options3 interface
    // they need.
    virtual HRESULT STDMETHODCALLTYPE get_Options(IInspectable** options) = 0;
};

// Volume, rate and pitch travel as DOUBLE; setProsody passes the caller's values through
// unchanged.
struct ISpeechSynthesizerOptions2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_AudioVolume(DOUBLE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AudioVolume(DOUBLE value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SpeakingRate(DOUBLE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_SpeakingRate(DOUBLE value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AudioPitch(DOUBLE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AudioPitch(DOUBLE value) = 0;
};

// SpeechAppendedSilence
inline constexpr INT32 kAppendedSilenceMin = 1;

// Silence settings are enum values carried as INT32; only put_AppendedSilence is called.
struct ISpeechSynthesizerOptions3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_AppendedSilence(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AppendedSilence(INT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PunctuationSilence(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PunctuationSilence(INT32 value) = 0;
};

// ---- Windows.Globalization ----

struct ILanguage : IInspectable {
    // Only the tag is read, by recognizerLanguages; the later getters keep their slots.
    virtual HRESULT STDMETHODCALLTYPE get_LanguageTag(HSTRING* tag) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NativeName(HSTRING*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Script(HSTRING*) = 0;
};

struct ILanguageFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateLanguage(HSTRING tag, ILanguage** language) = 0;
};

// ---- Windows.Graphics.Imaging ----

inline constexpr INT32 kPixelFormatBgra8 = 87;
// Enum values are passed as plain INT32 because CreateCopyWithAlphaFromBuffer declares its format
// and alpha parameters that way.
inline constexpr INT32 kAlphaModeIgnore = 2;

// Bitmaps are typed IInspectable throughout; only CreateCopyWithAlphaFromBuffer is called, so the
// four slots before it must stay in order.
struct ISoftwareBitmapStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Copy(IInspectable*, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE Convert(IInspectable*, INT32, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertWithAlpha(IInspectable*, INT32, INT32, IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCopyFromBuffer(IBuffer*, INT32, INT32, INT32, IInspectable**) = 0;
    // Copies the pixels, so the source buffer may be dropped once the call returns.
    virtual HRESULT STDMETHODCALLTYPE CreateCopyWithAlphaFromBuffer(IBuffer* source, INT32 format, INT32 width,
                                                                    INT32 height, INT32 alpha,
                                                                    IInspectable** bitmap) = 0;
};

// ---- Windows.Media.Ocr ----

struct IOcrWord : IInspectable {
    // Box of one recognized word, read into the Word's box by linesOf.
    virtual HRESULT STDMETHODCALLTYPE get_BoundingRect(Rect* box) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* text) = 0;
};

struct IOcrLine : IInspectable {
    // Only the word list is used; the line's own text is never read.
    virtual HRESULT STDMETHODCALLTYPE get_Words(IVectorView<IOcrWord*>** words) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING*) = 0;
};

// Lines come in the order the engine returns them; the text angle and the full text are unused.
struct IOcrResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Lines(IVectorView<IOcrLine*>** lines) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TextAngle(IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING*) = 0;
};

struct IOcrEngine : IInspectable {
    // Takes the SoftwareBitmap as IInspectable and starts recognition without blocking.
    virtual HRESULT STDMETHODCALLTYPE RecognizeAsync(IInspectable* bitmap,
                                                     IAsyncOperation<IOcrResult*>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RecognizerLanguage(ILanguage**) = 0;
};

struct IOcrEngineStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_MaxImageDimension(UINT32*) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AvailableRecognizerLanguages(IVectorView<ILanguage*>** languages) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLanguageSupported(ILanguage*, boolean*) = 0;
    // Succeeds with a null engine when the language cannot be recognized, which engineFor turns
    // into nullptr.
    virtual HRESULT STDMETHODCALLTYPE TryCreateFromLanguage(ILanguage* language, IOcrEngine** engine) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine**) = 0;
};

// ---- Windows.Data.Json ----

struct IJsonValue : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_ValueType(INT32*) = 0;
    // Stringify renders the whole value tree as JSON text; toJson calls it once, on the outer
    // array.
    virtual HRESULT STDMETHODCALLTYPE Stringify(HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(HSTRING*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumber(DOUBLE*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoolean(boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArrayValue(IInspectable**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetObjectValue(IInspectable**) = 0;
};

struct IJsonObject : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetNamedValue(HSTRING, IJsonValue**) = 0;
    // Adds or replaces a member by name; JsonWriter sets each name once.
    virtual HRESULT STDMETHODCALLTYPE SetNamedValue(HSTRING name, IJsonValue* value) = 0;
};

// Factory for leaf JSON values; JsonWriter holds one and creates numbers and strings through it.
struct IJsonValueStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Parse(HSTRING, IJsonValue**) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryParse(HSTRING, IJsonValue**, boolean*) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateBooleanValue(boolean, IJsonValue**) = 0;
    // Numbers are DOUBLE, so a word's float coordinates are widened on the way in.
    virtual HRESULT STDMETHODCALLTYPE CreateNumberValue(DOUBLE value, IJsonValue** json) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStringValue(HSTRING value, IJsonValue** json) = 0;
};

using IJsonValueVector = IVector<IJsonValue*>;

}  // namespace ostrevan::windows::abi

// These declarations attach an IID to each fixed interface so it can be queried by type. The
// templates have none, and interfaces reached only through typed out-parameters, such as the OCR
// result types, need none.
__CRT_UUID_DECL(ostrevan::windows::abi::IApiInformationStatics, 0x997439fe, 0xf681, 0x4a11, 0xb4, 0x16, 0xc1, 0x3a,
                0x47, 0xe8, 0xba, 0x36)
__CRT_UUID_DECL(ostrevan::windows::abi::IBufferByteAccess, 0x905a0fef, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f,
                0xc6, 0x86, 0xda)
__CRT_UUID_DECL(ostrevan::windows::abi::IRandomAccessStream, 0x905a0fe1, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e,
                0x4f, 0xc6, 0x86, 0xda)
__CRT_UUID_DECL(ostrevan::windows::abi::IInputStream, 0x905a0fe2, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6,
                0x86, 0xda)
__CRT_UUID_DECL(ostrevan::windows::abi::ISpeechSynthesizer2, 0xa7c5ecb2, 0x4339, 0x4d6a, 0xbb, 0xf8, 0xc7, 0xa4,
                0xf1, 0x54, 0x4c, 0x2e)
__CRT_UUID_DECL(ostrevan::windows::abi::ISpeechSynthesizerOptions2, 0x1cbef60e, 0x119c, 0x4bed, 0xb1, 0x18, 0xd2,
                0x50, 0xc3, 0xa2, 0x57, 0x93)
__CRT_UUID_DECL(ostrevan::windows::abi::ISpeechSynthesizerOptions3, 0x401ed877, 0x902c, 0x4814, 0xa5, 0x82, 0xa5,
                0xd0, 0xc0, 0x76, 0x9f, 0xa8)
__CRT_UUID_DECL(ostrevan::windows::abi::ILanguageFactory, 0x9b0252ac, 0x0c27, 0x44f8, 0xb7, 0x92, 0x97, 0x93, 0xfb,
                0x66, 0xc6, 0x3e)
__CRT_UUID_DECL(ostrevan::windows::abi::ISoftwareBitmapStatics, 0xdf0385db, 0x672f, 0x4a9d, 0x80, 0x6e, 0xc2, 0x44,
                0x2f, 0x34, 0x3e, 0x86)
__CRT_UUID_DECL(ostrevan::windows::abi::IOcrEngineStatics, 0x5bffa85a, 0x3384, 0x3540, 0x99, 0x40, 0x69, 0x91, 0x20,
                0xd4, 0x28, 0xa8)
__CRT_UUID_DECL(ostrevan::windows::abi::IJsonValue, 0xa3219ecb, 0xf0b3, 0x4dcd, 0xbe, 0xee, 0x19, 0xd4, 0x8c, 0xd3,
                0xed, 0x1e)
__CRT_UUID_DECL(ostrevan::windows::abi::IJsonObject, 0x064e24dd, 0x29c2, 0x4f83, 0x9a, 0xc1, 0x9e, 0xe1, 0x15, 0x78,
                0xbe, 0xb3)
__CRT_UUID_DECL(ostrevan::windows::abi::IJsonValueStatics, 0x5f6b544a, 0x2f53, 0x48e1, 0x91, 0xa3, 0xf7, 0x8b, 0x50,
                0xa6, 0x34, 0x5c)
