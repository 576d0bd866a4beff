#include "core/heap.hpp"

#include <malloc.h>

namespace core::heap {
namespace {

constexpr int kMiB = 1024 * 1024;
// Larger than a step's biggest block (the prompt and request of a very large
// window are a few megabytes); a fixed threshold also stops the allocator from
// moving its own.
constexpr int kMapThreshold = 32 * kMiB;
// How much free top of heap a step may leave mapped for the next.
constexpr int kTrimThreshold = 64 * kMiB;
// Grows the heap in steps of this much beyond the request: fewer system calls.
constexpr int kTopPad = 4 * kMiB;

}  // namespace

void keep_between_steps() {
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_TOP_PAD, kTopPad);
}

void return_unused() { malloc_trim(0); }

}  // namespace core::heap
