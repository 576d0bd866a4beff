#include "window_details_collector/macos/macos_accessibility_engine/action_info.hpp"

#include <fmt/format.h>

#include <optional>

namespace window_details_collector::macos::macos_accessibility_engine {
namespace {

std::string unescaped(std::string_view text) {
    std::string quotes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            quotes += '"';
            ++i;
        } else {
            quotes += text[i];
        }
    }
    std::string out;
    for (std::size_t i = 0; i < quotes.size(); ++i) {
        out += quotes[i];
        if (quotes[i] == '\\' && i + 1 < quotes.size() && quotes[i + 1] == '\\') ++i;
    }
    return out;
}

// The text from `begin` to 3 bytes before its end; none when that range is empty
// or out of the text.
std::optional<std::string_view> slice_to_tail(std::string_view text, std::size_t begin) {
    if (text.size() < 3 || begin >= text.size() - 3) return std::nullopt;
    return text.substr(begin, text.size() - 3 - begin);
}

std::string bare(std::string_view text) {
    const auto is_wrapper = [](char c) { return c == '"' || c == '(' || c == ')'; };
    while (!text.empty() && is_wrapper(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_wrapper(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::string quoted_form(const platform::desktop::Read& read) {
    const auto* text = platform::desktop::as_text(read);
    return text ? "\"" + *text + "\"" : std::string();
}

std::string action_text(const ActionInfo& info) {
    std::string text = fmt::format("📝 Action: {} on {} ", info.notification, info.role);
    if (!info.value.empty()) text += fmt::format("Value: \"{}\"", info.value);
    if (!info.description.empty()) text += fmt::format(" Description: \"{}\"", info.description);
    if (!info.identifier.empty()) text += fmt::format(" ID: \"{}\"", info.identifier);
    if (!info.title.empty()) text += fmt::format(" Title: \"{}\"", info.title);
    if (!info.subrole.empty()) text += fmt::format(" Subrole: \"{}\"", info.subrole);
    return text + fmt::format(" (Window: {}, App: {})\n", info.window_title, info.app_name);
}

std::string extract_text_content(std::string_view description) {
    constexpr std::string_view kContents = "contents = ";
    constexpr std::string_view kAxValue = "AXValue = ";
    if (const auto at = description.find(kContents); at != std::string_view::npos) {
        // Past the marker and the opening quote, up to the closing quote, brace and outer quote.
        if (auto part = slice_to_tail(description, at + kContents.size() + 1)) return unescaped(*part);
        return bare(description);
    }
    if (const auto at = description.find(kAxValue); at != std::string_view::npos) {
        if (auto part = slice_to_tail(description, at + kAxValue.size())) return unescaped(*part);
        return bare(description);
    }
    if (description.size() >= 3 && description.front() == '"' && description.back() == '"')
        return unescaped(description.substr(1, description.size() - 2));
    return bare(description);
}

}  // namespace window_details_collector::macos::macos_accessibility_engine
