#pragma once
// Where a path really lies, found one part at a time from the folder reached
// so far, as the kernel walks it, so that the cost grows with the path's
// length alone: links followed (a dangling one too: what is made through it is
// made where it leads), ".." taken after the link before it, the parts that do
// not exist kept as written. It changes nothing and never throws.
//
//   if (auto walked = WalkedPath::walk("/ws/link/../x.txt"))
//       walked->physical();          // "/elsewhere/x.txt" when link leads to /elsewhere/sub
//       walked->user_may_change();   // the modes let the user read and write it

#include <optional>
#include <string>
#include <string_view>

#include "core/unique_fd.hpp"

namespace engine::terminal::executor {

class WalkedPath {
public:
    // None when `absolute` is not absolute, its links loop, or a folder on the
    // way cannot be looked into or is no folder.
    static std::optional<WalkedPath> walk(std::string_view absolute);

    const std::string& physical() const { return physical_; }
    bool exists() const { return exists_; }
    // Whether the file's own modes would let the user change it: read and write
    // it when it exists, or create it in the nearest existing folder.
    bool user_may_change() const;

private:
    std::string physical_;
    bool exists_ = false;
    core::UniqueFd folder_;  // the deepest existing folder on the way
    std::string file_;       // the existing last part in it when that is no folder
};

}  // namespace engine::terminal::executor
