#pragma once
// A replaceable source of random numbers for pauses and picks that need no
// security (key timings, diagnostic choices); tests install a fixed sequence.

#include <cstdint>

namespace core {

class Random {
public:
    virtual ~Random() = default;
    // A uniformly drawn whole number in [0, bound); 0 when bound is 0.
    virtual std::uint64_t below(std::uint64_t bound) = 0;
};

// The installed source, else the calling thread's own generator.
Random& random();
// Installs `r` process-wide; nullptr restores the per-thread generators. The
// caller keeps `r` alive while it is installed.
void set_random(Random* r);
// What set_random installed; nullptr while the per-thread generators serve.
Random* installed_random();

}  // namespace core
