#pragma once
// How accessibility attribute values become text: the cleaning of attribute
// texts, the string content of a description text, the number text of numeric
// values, and the readers that apply these rules to one element's attributes.

#include <string>
#include <string_view>

#include "platform/desktop/desktop.hpp"

namespace window_details_collector::macos::macos_action_detector_engine {

// Strips every leading and trailing double quote, then leading and trailing
// Unicode white space; the text "null" becomes empty.
std::string clean_attribute_value(std::string_view text);

// The characters after `contents = "` up to the next double quote; empty when
// the marker or the closing quote is missing.
std::string extract_cfstring_content(std::string_view description);

// True for text that is a Core Foundation debug description rather than text.
bool is_cf_debug_output(std::string_view text);

// A number as the listing shows it: whole numbers in decimal (50, -5), others
// with two decimals (0.50, 12.35).
std::string number_text(platform::desktop::Number number);

// The string wrapped in double quotes; empty when the read failed or is not text.
std::string quoted_text(const platform::desktop::Read& read);

// The text of a text attribute: its string content when it carries the
// `contents = "` marker, else its cleaned quoted text.
std::string attribute_text(const platform::desktop::Read& read);

// The text of a value attribute: a string as it is, a number as its number
// text, a flag as "true" or "false"; empty for anything else.
std::string value_text(const platform::desktop::Read& read);

// The string of a value attribute; empty unless it holds text.
std::string string_content(const platform::desktop::Read& read);

// The number text of a value attribute; empty unless it holds a number or flag.
std::string number_content(const platform::desktop::Read& read);

// True for a secure (password) text field: its role or subrole names
// AXSecureTextField.
bool is_secure_field(platform::desktop::Desktop& desktop, const platform::desktop::Element& element);

// The element's AXValue; for a secure field ErrorCode::no_value whatever the
// backend gives, so that no reader of values can pass a password on.
platform::desktop::Read read_value(platform::desktop::Desktop& desktop,
                                   const platform::desktop::Element& element);
// The same for an element whose role the caller has already read: only the
// subrole is read to tell a secure field, and only when a value is there.
platform::desktop::Read read_value(platform::desktop::Desktop& desktop,
                                   const platform::desktop::Element& element, std::string_view role);

// The cleaned role of an element (empty when unreadable).
std::string read_role(platform::desktop::Desktop& desktop, const platform::desktop::Element& element);

// The element's children (none when unreadable).
std::vector<platform::desktop::Element> read_children(platform::desktop::Desktop& desktop,
                                                      const platform::desktop::Element& element);

}  // namespace window_details_collector::macos::macos_action_detector_engine
