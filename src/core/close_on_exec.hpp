#pragma once
// Marks close-on-exec the descriptors a library opens without it (libcurl's
// wake-up socket pair, made by every multi handle), so that no program we
// start inherits them whatever way it is started. Descriptors another thread
// opens meanwhile are marked too, which is harmless: nothing of ours hands a
// descriptor to a child by inheritance.
//
//   CURLM* multi = core::close_on_exec_around([] { return curl_multi_init(); });

#include <vector>

namespace core {

// The descriptors now open, in ascending order.
std::vector<int> open_descriptors();

// Marks every open descriptor that is not in `before` (ascending) close-on-exec.
void mark_new_descriptors_close_on_exec(const std::vector<int>& before);

template <class Make>
auto close_on_exec_around(Make make) {
    const auto before = open_descriptors();
    auto made = make();
    mark_new_descriptors_close_on_exec(before);
    return made;
}

}  // namespace core
