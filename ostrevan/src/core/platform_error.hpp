#pragma once

#include <cstdint>

#include "core/text.hpp"

namespace ostrevan {

// A failure reported by the platform: its error code (an HRESULT on Windows) and the
// platform's text for it. Thrown by the platform interfaces, or carried in the outcome
// of their asynchronous operations.
struct PlatformError {
    std::int32_t code;
    Text message;
};

}  // namespace ostrevan
