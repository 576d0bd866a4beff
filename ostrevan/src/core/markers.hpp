#pragma once

#include <vector>

#include "core/speech_platform.hpp"
#include "core/text.hpp"

namespace ostrevan {

// "{text}:{time}" for each marker in list order, joined by "|"; nothing is escaped, and
// no markers give the empty text.
Text formatMarkers_(const std::vector<Marker>& markers);

}  // namespace ostrevan
