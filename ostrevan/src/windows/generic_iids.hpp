#pragma once
// Identifiers of the instances of generic Windows Runtime interfaces the backend uses.
// Each is derived from its type signature (a name-based UUID, version 5, in the
// Windows Runtime's namespace); the native tests derive them again from the signatures.
// Plain data, so that it builds on every platform.

#include <array>
#include <cstdint>
#include <string_view>

namespace ostrevan::windows {

struct InterfaceId {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::array<std::uint8_t, 8> data4;

    friend constexpr bool operator==(const InterfaceId&, const InterfaceId&) = default;
};

struct GenericInterface {
    std::string_view signature;
    InterfaceId iid;
};

// AsyncOperationCompletedHandler<Windows.Media.SpeechSynthesis.SpeechSynthesisStream>
inline constexpr GenericInterface kSynthesisCompletedHandler{
    "pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};rc(Windows.Media.SpeechSynthesis.SpeechSynthesisStream;"
    "{83e46e93-244c-4622-ba0b-6229c4d0d65d}))",
    {0xc972b996, 0x6165, 0x50d4, {0xaf, 0x60, 0xa8, 0xc3, 0xdf, 0x51, 0xd0, 0x92}}};

// AsyncOperationWithProgressCompletedHandler<Windows.Storage.Streams.IBuffer, UInt32>
inline constexpr GenericInterface kReadCompletedHandler{
    "pinterface({e85df41d-6aa7-46e3-a8e2-f009d840c627};{905a0fe0-bc53-11df-8c49-001e4fc686da};u4)",
    {0x06386a7a, 0xe009, 0x5b0b, {0xab, 0x68, 0xa8, 0xe4, 0x8b, 0x51, 0x66, 0x47}}};

// AsyncOperationCompletedHandler<Windows.Media.Ocr.OcrResult>
inline constexpr GenericInterface kRecognitionCompletedHandler{
    "pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};rc(Windows.Media.Ocr.OcrResult;"
    "{9bd235b2-175b-3d6a-92e2-388c206e2f63}))",
    {0x989c1371, 0x444a, 0x5e7e, {0xb1, 0x97, 0x9e, 0xaa, 0xf9, 0xd2, 0x82, 0x9a}}};

// IVector<Windows.Data.Json.IJsonValue>
inline constexpr GenericInterface kJsonValueVector{
    "pinterface({913337e9-11a1-4345-a3a2-4e7f956e222d};{a3219ecb-f0b3-4dcd-beee-19d48cd3ed1e})",
    {0xd44662bc, 0xdce3, 0x59a8, {0x92, 0x72, 0x4b, 0x21, 0x0f, 0x33, 0x90, 0x8b}}};

inline constexpr std::array kGenericInterfaces{kSynthesisCompletedHandler, kReadCompletedHandler,
                                               kRecognitionCompletedHandler, kJsonValueVector};

}  // namespace ostrevan::windows
