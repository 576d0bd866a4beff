/*
 * Holds the out-of-line helpers for Windows Runtime objects. Failed HRESULTs become PlatformError
 * carrying the system's message text, InterfaceId values are copied into GUIDs, and HString owns
 * one HSTRING through its whole life. Both activation paths first let the calling thread join the
 * multithreaded apartment. They then pass the class name as a temporary HString and throw through
 * check if activation fails.
 */
#include "windows/winrt.hpp"

#include <combaseapi.h>

#include <algorithm>
#include <mutex>

namespace ostrevan::windows {

namespace {

// The cast is sound only because the header asserts wchar_t and char16_t are the same size. The
// view need not be null-terminated, so callers always pass its size alongside.
const wchar_t* wide(TextView text) { return reinterpret_cast<const wchar_t*>(text.data()); }

// Threads of the host that never initialised COM join the process's multithreaded
// apartment once it exists; the library keeps it alive while the process runs. The
// toolchain has no import for this function, so it is looked up where it lives.
void joinMultithreadedApartment() {
    // Only the first activation in the process runs the lambda. If combase.dll cannot be loaded,
    // the once-flag is still spent and loading is never retried.
    static std::once_flag once;
    std::call_once(once, [] {
        using IncrementUsage = HRESULT(WINAPI*)(CO_MTA_USAGE_COOKIE*);
        const HMODULE combase = LoadLibraryW(L"combase.dll");
        if (!combase) return;
        const auto increment =
            reinterpret_cast<IncrementUsage>(reinterpret_cast<void*>(GetProcAddress(combase, "CoIncrementMTAUsage")));
        CO_MTA_USAGE_COOKIE cookie{};
        if (increment) increment(&cookie);
    });
}

}  // namespace

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes FormatMessageW allocate the text and store its pointer into
// `buffer`, hence the address cast. The returned length counts the characters written, and
// LocalFree releases the buffer.
PlatformError platformError(HRESULT result) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    Text message(reinterpret_cast<const char16_t*>(buffer), length);
    LocalFree(buffer);
    // System messages end with line breaks, so trailing CR, LF and spaces are dropped. For
    // example, "The parameter is incorrect.\r\n" becomes "The parameter is incorrect.".
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ')) {
        message.pop_back();
    }
    // The code is kept as a signed 32-bit value, so 0x80070057 is stored as -2147024809.
    return PlatformError{static_cast<std::int32_t>(result), std::move(message)};
}

GUID guidOf(const InterfaceId& iid) {
    // Data4 is zero-initialised here and then filled from the eight bytes of iid.data4.
    GUID guid{iid.data1, iid.data2, iid.data3, {}};
    std::copy(iid.data4.begin(), iid.data4.end(), guid.Data4);
    return guid;
}

void check(HRESULT result) {
    if (FAILED(result)) throw platformError(result);
}

// A zero-length text yields a NULL handle, which the runtime treats as the empty string.
HString::HString(TextView text) {
    check(WindowsCreateString(wide(text), static_cast<UINT32>(text.size()), &handle_));
}

HString::~HString() { WindowsDeleteString(handle_); }

// The held string is released first, so reusing an HString as an out parameter does not leak the
// old one.
HSTRING* HString::put() {
    WindowsDeleteString(std::exchange(handle_, nullptr));
    return &handle_;
}

// The characters are copied into a new Text, so the result outlives this HString. A NULL handle
// yields an empty text.
Text HString::text() const {
    UINT32 length = 0;
    const wchar_t* buffer = WindowsGetStringRawBuffer(handle_, &length);
    return Text(reinterpret_cast<const char16_t*>(buffer), length);
}

Ref<IInspectable> activateInstance(TextView className) {
    joinMultithreadedApartment();
    Ref<IInspectable> instance;
    // The temporary HString lives until the end of the full expression, so its handle stays valid
    // for the whole RoActivateInstance call.
    check(RoActivateInstance(HString(className).get(), instance.put()));
    return instance;
}

// The returned pointer carries a reference the caller owns. The activationFactory template adopts
// it into a Ref without an extra AddRef.
void* detail::activationFactory(TextView className, const GUID& iid) {
    joinMultithreadedApartment();
    void* factory = nullptr;
    check(RoGetActivationFactory(HString(className).get(), iid, &factory));
    return factory;
}

}  // namespace ostrevan::windows
