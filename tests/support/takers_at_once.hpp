#pragma once
// Slot takers in processes of their own, all let go at the same moment: each
// answers as test_support::answer_of does ('w' holds, 'b' another holds, 'e'
// failed) and keeps what it took until the helper ends them all, after every
// answer is in.
//
//   const auto answers = test_support::takers_at_once(12, [&](int) {
//       return test_support::answer_of(ExclusiveSlot::try_take(place));
//   });
//   EXPECT_EQ(std::ranges::count(answers, 'w'), 1) << answers;

#include <functional>
#include <string>

namespace test_support {

// The answers, sorted; '?' for a taker that gave none.
std::string takers_at_once(int count, const std::function<char(int taker)>& take);

}  // namespace test_support
