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
    // Both: "{} succeeded, {} failed: {replies} | Failures: {failures}".
    core::Result<std::string> fold() const;

private:
    std::vector<std::string> successes_;
    std::vector<std::string> failures_;
};

}  // namespace engine::app_commands
