#pragma once
// Continuing when a Windows Runtime asynchronous operation completes, on the thread
// that reports the completion, without blocking any thread while it runs.

#include <expected>
#include <functional>

#include "core/platform_error.hpp"
#include "windows/winrt.hpp"

namespace ostrevan::windows {

// A completion handler that runs `completed` once. Every completion handler interface of
// the Windows Runtime has the same layout, so one object serves for any of them; it
// answers to `handlerIid`, to IUnknown and to IAgileObject.
Ref<IUnknown> makeCompletionHandler(const GUID& handlerIid, std::function<void()> completed);

// Calls `done` with the operation's result once it completes. Throws, without ever calling
// `done`, when the handler cannot be attached.
template <typename Result, typename Operation>
void whenCompleted(const Ref<Operation>& operation, const GUID& handlerIid,
                   std::function<void(std::expected<Ref<Result>, PlatformError>)> done) {
    const Ref<IUnknown> handler = makeCompletionHandler(handlerIid, [operation, done = std::move(done)] {
        Ref<Result> result;
        const HRESULT status = operation->GetResults(result.put());
        if (FAILED(status)) {
            done(std::unexpected(platformError(status)));
        } else {
            done(std::move(result));
        }
    });
    check(operation->put_Completed(handler.get()));
}

}  // namespace ostrevan::windows
