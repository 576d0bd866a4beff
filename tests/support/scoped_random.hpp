#pragma once
// Installs a random source that always draws the same number (modulo the bound)
// process-wide for one scope, so that a random pick becomes a known one.
//
//   test_support::ScopedFixedRandom random(2);  // picks the third of three

#include <cstdint>

#include "core/random.hpp"
#include "support/scoped.hpp"

namespace test_support {

struct RandomSlot {
    using Value = core::Random*;
    Value installed() const { return core::installed_random(); }
    void install(Value random) const { core::set_random(random); }
};

class ScopedFixedRandom {
public:
    explicit ScopedFixedRandom(std::uint64_t value) : source_(value), installed_(&source_) {}

private:
    class Fixed final : public core::Random {
    public:
        explicit Fixed(std::uint64_t value) : value_(value) {}
        std::uint64_t below(std::uint64_t bound) override { return bound ? value_ % bound : 0; }

    private:
        std::uint64_t value_;
    };

    Fixed source_;
    Scoped<RandomSlot> installed_;
};

}  // namespace test_support
