#pragma once
// The little the Windows backend needs to hold Windows Runtime objects: owned
// references, owned strings, failed HRESULTs turned into PlatformError, and activation.

#include <windows.h>
#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>

#include <utility>

#include "core/platform_error.hpp"
#include "core/text.hpp"
#include "windows/generic_iids.hpp"

namespace ostrevan::windows {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are 16-bit");

PlatformError platformError(HRESULT result);
GUID guidOf(const InterfaceId& iid);
// Throws PlatformError when `result` reports a failure.
void check(HRESULT result);

// Owns one reference to a COM interface.
template <typename Interface>
class Ref {
public:
    Ref() = default;
    // Adopts a reference the caller already owns.
    explicit Ref(Interface* owned) : pointer_(owned) {}
    Ref(const Ref& other) : pointer_(other.pointer_) {
        if (pointer_) pointer_->AddRef();
    }
    Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~Ref() {
        if (pointer_) pointer_->Release();
    }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    // For out parameters: drops the current reference and receives a new one.
    Interface** put() {
        *this = Ref();
        return &pointer_;
    }

    // The same object through another of its interfaces.
    template <typename Other>
    Ref<Other> as(const GUID& iid) const {
        Ref<Other> other;
        check(pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.put())));
        return other;
    }
    template <typename Other>
    Ref<Other> as() const {
        return as<Other>(__uuidof(Other));
    }

    // The same interface pointer through a declaration of identical layout: the generic
    // interfaces (collections, asynchronous operations) are declared once for every type.
    template <typename Other>
    Ref<Other> viewAs() const {
        if (pointer_) pointer_->AddRef();
        return Ref<Other>(reinterpret_cast<Other*>(pointer_));
    }

private:
    Interface* pointer_ = nullptr;
};

// Owns one HSTRING.
class HString {
public:
    HString() = default;
    explicit HString(TextView text);
    HString(HString&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    HString& operator=(HString&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    ~HString();

    HSTRING get() const { return handle_; }
    HSTRING* put();
    Text text() const;

private:
    HSTRING handle_ = nullptr;
};

// The activation factory of a runtime class, asked for the interface `Factory`.
template <typename Factory>
Ref<Factory> activationFactory(TextView className);

Ref<IInspectable> activateInstance(TextView className);

namespace detail {
void* activationFactory(TextView className, const GUID& iid);
}

template <typename Factory>
Ref<Factory> activationFactory(TextView className) {
    return Ref<Factory>(static_cast<Factory*>(detail::activationFactory(className, __uuidof(Factory))));
}

}  // namespace ostrevan::windows
