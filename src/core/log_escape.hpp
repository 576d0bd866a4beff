#pragma once
// Outside text (a model reply, a bridge client's command, a page) inside a log
// line: every character that would end the line or start another (line feed,
// carriage return, the other C0 controls but tab, DEL, and the Unicode line
// breaks NEL, U+2028, U+2029) is written as an escape, so no text can forge a
// log line of its own. Every log sink and the run log file pass their records
// through it.
//
//   core::escape_for_log("a\nb")  // "a\\nb"

#include <string>
#include <string_view>

namespace core {

std::string escape_for_log(std::string_view text);
// Appends the escaped text to `out`.
void append_escaped_for_log(std::string& out, std::string_view text);

}  // namespace core
