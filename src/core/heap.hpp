#pragma once
// The process heap, set for the step loop. A step builds and drops a few
// megabytes (element records, the prompt, the request and reply texts); with
// the allocator's defaults every large block is a fresh mapping and the top of
// the heap goes back to the system after each step, so the next step pays its
// page faults again. The heap is kept through a run instead and handed back
// once the run is over.
//
//   int main() { core::heap::keep_between_steps(); ... }
//   ... a run ends ... core::heap::return_unused();

namespace core::heap {

// Large blocks come from the heap and its free top stays mapped. Call once,
// first thing in main, before other threads exist.
void keep_between_steps();

// Gives every free whole page back to the system (after a run, at rest).
void return_unused();

}  // namespace core::heap
