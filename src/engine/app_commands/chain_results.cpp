/*
 * Collects the replies and failures of a command chain's parts and folds them into one result. The
 * result is the replies when nothing failed, an error when every part failed, and a mixed summary
 * otherwise.
 */
#include "engine/app_commands/chain_results.hpp"

#include <fmt/format.h>

#include "core/text_cut.hpp"

namespace engine::app_commands {

void ChainResults::failed(std::size_t part, std::string_view error) {
    failures_.push_back(fmt::format("Part {}: {}", part, error));
}

core::Result<std::string> ChainResults::fold() const {
    // Both joined strings are cut to kFoldedBytes before the outcome is chosen, even though each
    // branch uses only some of them.
    const auto replies = core::text_cut::echo(fmt::format("{}", fmt::join(successes_, " | ")), kFoldedBytes);
    const auto failures = core::text_cut::echo(fmt::format("{}", fmt::join(failures_, "; ")), kFoldedBytes);
    // No failures also covers no successes, which returns an empty reply rather than an error.
    if (failures_.empty()) return replies;
    if (successes_.empty())
        return core::fail(fmt::format("All {} operations failed: {}", failures_.size(), failures));
    return fmt::format("{} succeeded, {} failed: {} | Failures: {}", successes_.size(), failures_.size(),
                       replies, failures);
}

}  // namespace engine::app_commands
