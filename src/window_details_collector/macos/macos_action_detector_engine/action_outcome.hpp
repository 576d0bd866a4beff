#pragma once
// The result of every element and application action: a message for the caller
// (and the model) and whether it worked. Actions report failure only this way.

#include <string>

namespace window_details_collector::macos::macos_action_detector_engine {

struct ActionOutcome {
    std::string message;
    bool success = false;
    // Typing found its element and it is a secure (password) field.
    bool secure_field = false;

    friend bool operator==(const ActionOutcome&, const ActionOutcome&) = default;
};

}  // namespace window_details_collector::macos::macos_action_detector_engine
