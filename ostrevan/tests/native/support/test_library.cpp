#include "support/test_library.hpp"

namespace ostrevan::testing {

TestLibrary::TestLibrary() = default;

// Tasks still queued refer to the two sides, so they run to the end before anything goes.
TestLibrary::~TestLibrary() { queue.drain(); }

}  // namespace ostrevan::testing
