#pragma once
// Whether a text to type was marked secret before anything of its step was
// written: its keys were to reach a secure (password) field. Plain text is
// never typed into a secure field.

namespace window_details_collector::macos::macos_action_detector_engine {

enum class Secrecy : bool { plain, secret };

}  // namespace window_details_collector::macos::macos_action_detector_engine
