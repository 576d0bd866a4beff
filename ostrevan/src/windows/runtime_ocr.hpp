#pragma once

#include <memory>

#include "core/ocr_platform.hpp"

namespace ostrevan::windows {

// Text recognition with the Windows engine (Windows.Media.Ocr); results written by the
// platform's JSON writer (Windows.Data.Json).
std::unique_ptr<OcrPlatform> makeRuntimeOcrPlatform();

}  // namespace ostrevan::windows
