#pragma once
// The result of a chain or batch of Office commands whose parts run one after
// the other: every part is run or recorded, and the reply says which failed.

#include <string>
#include <vector>

#include "core/result.hpp"

namespace engine::app_commands {

class ChainResults {
public:
    void succeeded(std::string reply) { successes_.push_back(std::move(reply)); }
    // Records "Part {part}: {error}".
    void failed(std::size_t part, std::string_view error);

    // No failure: the replies joined by " | " (empty when nothing ran). Only
    // failures: "All {} operations failed: {}" with the failures joined by "; ".
    // Both: "{} succeeded, {} failed: {replies} | Failures: {failures}". A chain
    // has as many parts as the model wrote: the replies and the failures are
    // each kept to an echo of kFoldedBytes (core::text_cut::echo) with their length.
    core::Result<std::string> fold() const;

    static constexpr std::size_t kFoldedBytes = 8'000;

private:
    std::vector<std::string> successes_;
    std::vector<std::string> failures_;
};

}  // namespace engine::app_commands
