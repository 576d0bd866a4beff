/*
 * Backs the system services with Windows: jobs run on the default thread pool, log lines go to the
 * imported logMessage, strings become BSTRs and thread ids come from the OS.
 */
#include "windows/host_system.hpp"

#include <windows.h>
#include <oleauto.h>

#include <memory>

#include "windows/winrt.hpp"

extern "C" __declspec(dllimport) void __cdecl logMessage(int level, const wchar_t* message);

namespace ostrevan::windows {

namespace {

// Reclaims the job boxed by submit, so it is deleted after it runs or throws.
void CALLBACK runWork(PTP_CALLBACK_INSTANCE /*instance*/, void* context) {
    const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(context));
    try {
        (*work)();
    } catch (...) {
        // Nothing may escape into the thread pool.
    }
}

}  // namespace

void ThreadPoolQueue::submit(std::function<void()> work) {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    if (!TrySubmitThreadpoolCallback(runWork, owned.get(), nullptr)) {
        throw platformError(HRESULT_FROM_WIN32(GetLastError()));
    }
    // Ownership passes to runWork only once the pool has accepted the callback; on failure the
    // unique_ptr frees the job here.
    owned.release();
}

void PellimarLog::write(LogLevel level, const char16_t* line) {
    logMessage(static_cast<int>(level), reinterpret_cast<const wchar_t*>(line));
}

char16_t* OleStrings::allocate(TextView text) {
    return reinterpret_cast<char16_t*>(
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())));
}

std::uint32_t WindowsThreadIds::current() { return GetCurrentThreadId(); }

}  // namespace ostrevan::windows
