/*
 * Records each script call, then answers with the oldest queued reply, falling back to the default
 * reply once the queue is empty.
 */
#include "support/script_recorder.hpp"

namespace test_support {

core::Result<std::string> ScriptRecorder::run(std::string_view script,
                                              std::span<const std::string> arguments) {
    calls.push_back({std::string(script), {arguments.begin(), arguments.end()}});
    if (replies.empty()) return reply;
    auto next = std::move(replies.front());
    replies.pop_front();
    return next;
}

}  // namespace test_support
