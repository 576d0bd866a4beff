#pragma once
// The allowed-users settings of the bots: comma-separated lists of sender ids,
// each piece trimmed, empty pieces skipped. A list with no usable piece (empty,
// only commas and blanks, or nothing readable) admits nobody.

#include <cstdint>
#include <string_view>

namespace engine::chat_bot {

// Pieces read as signed 64-bit decimals (an optional "+" or "-", digits only);
// unreadable pieces are skipped.
bool admits_number(std::string_view list, std::int64_t sender);

// Pieces compared with the sender id exactly, as text.
bool admits_text(std::string_view list, std::string_view sender);

}  // namespace engine::chat_bot
