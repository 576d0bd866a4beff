#include "support/test_library.hpp"

#include <gtest/gtest.h>

namespace ostrevan::testing {

TestLibrary::TestLibrary() = default;

// Tasks still queued refer to the two sides, so they run to the end before anything goes.
TestLibrary::~TestLibrary() {
    queue.drain();
    EXPECT_EQ(strings.outstanding(), 0u) << "a string the library allocated never reached the caller";
}

}  // namespace ostrevan::testing
