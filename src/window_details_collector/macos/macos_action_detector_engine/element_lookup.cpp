#include "window_details_collector/macos/macos_action_detector_engine/element_lookup.hpp"

#include <algorithm>
#include <chrono>

#include "window_details_collector/macos/macos_action_detector_engine/collection.hpp"
#include "window_details_collector/macos/macos_action_detector_engine/module_log.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

namespace pd = platform::desktop;

namespace {

constexpr std::chrono::nanoseconds lookup_time_limit = std::chrono::seconds(7);

// "role:id": the path itself, or the role with the id as description, title or last part of the path.
PairSought qualified_match(std::string_view path) {
    auto colon = path.find(':');
    std::string_view role_part = path.substr(0, colon);
    std::string_view id_part = path.substr(colon + 1);
    id_part = id_part.substr(0, id_part.find(':'));
    return [path, role_part, id_part, suffix = ":" + std::string(id_part)](const ElementPair& pair) {
        const auto& r = pair.record;
        return r.path == path || (r.role == role_part && (r.description == id_part || r.title == id_part ||
                                                          r.path.ends_with(suffix)));
    };
}

// An empty path, or "role:" with nothing before the next colon.
bool lacks_identifier(std::string_view path) {
    const auto colon = path.find(':');
    if (colon == std::string_view::npos) return path.empty();
    const std::string_view id_part = path.substr(colon + 1);
    return id_part.substr(0, id_part.find(':')).empty();
}

const ElementPair* match_qualified(const std::vector<ElementPair>& pairs, const PairSought& matches) {
    const auto found = std::find_if(pairs.begin(), pairs.end(), matches);
    return found == pairs.end() ? nullptr : &*found;
}

const ElementPair* match_plain(const std::vector<ElementPair>& pairs, std::string_view path) {
    const ElementPair* fuzzy = nullptr;
    for (const auto& pair : pairs) {
        const auto& r = pair.record;
        if (r.path == path) return &pair;
        if (!fuzzy && (r.path.find(path) != std::string::npos || r.description == path || r.title == path))
            fuzzy = &pair;
    }
    if (fuzzy) {
        logger()->warn("Using fuzzy match for element path '{}': role='{}', desc='{}'", path, fuzzy->record.role,
                       fuzzy->record.description);
    }
    return fuzzy;
}

}  // namespace

std::optional<pd::Element> find_element_by_path(pd::Desktop& desktop, const pd::Element& application,
                                                std::string_view path) {
    // An empty reference, or a role with an empty identifier ("AXButton:"),
    // would match the first element without a title.
    if (lacks_identifier(path)) {
        logger()->warn("Refusing to look up an element path without an identifier: '{}'", path);
        return std::nullopt;
    }
    auto windows = read_windows(desktop, application);
    if (!windows) {
        logger()->warn("Failed to get windows: {}", pd::code_number(windows.error()));
        return std::nullopt;
    }
    if (windows->empty()) return std::nullopt;
    // The walk ends at the pair that wins: the first qualified match, or an exact
    // one, which beats any fuzzy match before it.
    const bool qualified = path.find(':') != std::string_view::npos;
    const PairSought sought = qualified ? qualified_match(path)
                                        : PairSought([path](const ElementPair& pair) { return pair.record.path == path; });
    std::string screen_text;
    auto pairs = collect_window_pairs(desktop, *windows, lookup_time_limit, screen_text, sought);
    const ElementPair* winner = qualified ? match_qualified(pairs, sought) : match_plain(pairs, path);
    if (!winner) {
        logger()->warn("No element found matching path: '{}'", path);
        return std::nullopt;
    }
    return winner->element;
}

}  // namespace window_details_collector::macos::macos_action_detector_engine
