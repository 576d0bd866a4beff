#pragma once
// The calling thread's stack as text, for diagnostic log lines: one frame a line,
// innermost first, each naming its function where the program exports it
// ("3# engine::memory_manager::init_memory(bool) in ./vestrel").

#include <string>

namespace core {

std::string backtrace_text();

}  // namespace core
