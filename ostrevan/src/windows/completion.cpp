#include "windows/completion.hpp"

#include <objidl.h>

#include <atomic>

namespace ostrevan::windows {

namespace {

class CompletionHandler final : public IUnknown {
public:
    CompletionHandler(const GUID& iid, std::function<void()> completed)
        : iid_(iid), completed_(std::move(completed)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualGUID(iid, iid_) || IsEqualGUID(iid, __uuidof(IUnknown)) ||
            IsEqualGUID(iid, __uuidof(IAgileObject))) {
            AddRef();
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    // The operation's status is read again through its results, which carry its error code.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IUnknown* /*operation*/, INT32 /*status*/) {
        // Dropping the function also drops its reference to the operation, which holds this handler.
        const std::function<void()> completed = std::exchange(completed_, nullptr);
        try {
            if (completed) completed();
        } catch (...) {
            // Nothing may cross back into the platform's thread.
        }
        return S_OK;
    }

private:
    ~CompletionHandler() = default;

    const GUID iid_;
    std::atomic<ULONG> references_{1};
    std::function<void()> completed_;
};

}  // namespace

Ref<IUnknown> makeCompletionHandler(const GUID& handlerIid, std::function<void()> completed) {
    return Ref<IUnknown>(new CompletionHandler(handlerIid, std::move(completed)));
}

}  // namespace ostrevan::windows
