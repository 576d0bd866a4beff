# Fails when a source under src/ or tools/ cuts text other than through
# core::text_cut, which masks the run's typed secrets before it cuts, never cuts
# inside a mask and masks the piece of a secret it leaves at its own edge.
# Run by ctest (test text_cut_calls) with -DROOT=<repository root>.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/source_calls.cmake)

# The files that may call core::utf8's cuts themselves, each with why.
set(allowed
  # The cuts themselves, and the cut helper built on them.
  src/core/utf8.cpp
  src/core/text_cut.cpp
  # Keeps the raw head and tail of an output as it arrives; what it shows goes
  # through core::text_cut::with_middle_dropped.
  src/engine/terminal/executor/bounded_output.cpp
  # Bounds the memory a coding agent's stream may take (32 MiB of text, ids and
  # names of 256 bytes); its text is shown only through cuts far below that.
  src/engine/terminal/claude_cli_parser/stream_state.cpp
  # Keeps the model's memory as written up to the marker of the entries it
  # archived, which the mask reads as a cut (core/cut_markers.hpp).
  src/engine/automation_agent_engine/working_memory.cpp
)

# A call, or a using-declaration that would let one go unnamed.
set(call "utf8::(cut_bytes|tail_bytes|first_chars)([^a-z_]|$)")

vestrel_calls_outside(${ROOT} "${call}" "${allowed}" violations)

if(violations)
  message(FATAL_ERROR "Text cut past core::text_cut (use head_bytes, head_chars, tail_bytes, ...):\n${violations}")
endif()
