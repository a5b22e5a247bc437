#pragma once

#include <cstdint>

namespace corvane {

/// A 15-bit linear congruential generator. Unlike `std::rand`, its range and sequence are the same on every machine.
class Random {
public:
    static constexpr int kMax = 32767;

    constexpr explicit Random(std::uint32_t seed = 1) : state_(seed) {}

    constexpr void seed(std::uint32_t value) { state_ = value; }

    /// The next number, from 0 to `kMax`.
    constexpr int next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>(state_ >> 16) & kMax;
    }

    constexpr std::uint32_t state() const { return state_; }

private:
    std::uint32_t state_;
};

/// The generator that thinning, random radii and jitter share: its sequence runs on from one cook to the next until
/// somebody seeds it. Each thread has its own, so that cooks on different host threads do not disturb each other.
class SharedRandom {
public:
    void seed(std::uint32_t value);
    int next();
};

inline SharedRandom sharedRandom()
{
    return {};
}

} // namespace corvane
