/*
 * random() hands out the source set_random stored, read through an atomic so every thread sees an
 * install, else a per-thread Mersenne Twister seeded once from std::random_device; below() draws
 * uniformly from [0, bound).
 */
#include "core/random.hpp"

#include <atomic>
#include <random>

namespace core {
namespace {

class ThreadRandom final : public Random {
public:
    std::uint64_t below(std::uint64_t bound) override {
        if (bound == 0) return 0;
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(engine_);
    }

private:
    std::mt19937_64 engine_{std::random_device{}()};
};

std::atomic<Random*> installed{nullptr};

}  // namespace

Random& random() {
    if (auto* r = installed.load()) return *r;
    thread_local ThreadRandom own;
    return own;
}

void set_random(Random* r) { installed.store(r); }

Random* installed_random() { return installed.load(); }

}  // namespace core
