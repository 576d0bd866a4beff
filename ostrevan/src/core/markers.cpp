/*
 * Joins markers into one text for the speech callback; markers ("a", 5) and ("b", 12) give
 * "a:5|b:12".
 */
#include "core/markers.hpp"

namespace ostrevan {

Text formatMarkers_(const std::vector<Marker>& markers) {
    Text text;
    for (const Marker& marker : markers) {
        if (&marker != &markers.front()) text += u'|';
        text += marker.text;
        text += u':';
        text += signedDecimal(marker.time);
    }
    return text;
}

}  // namespace ostrevan
