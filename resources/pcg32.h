// PCG-XSH-RR 32: small, well tested, and its output is fixed by the algorithm
// rather than by a standard library's distribution code, so the noise made
// from a seed is the same on every build. Pure; any thread.
#pragma once

#include <cstdint>

class Pcg32 {
public:
    explicit Pcg32(std::uint64_t seed) {
        next();
        m_state += seed;
        next();
    }
    std::uint32_t next() {
        const std::uint64_t old = m_state;
        m_state = old * 6364136223846793005ull + kIncrement;
        const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rotation = static_cast<std::uint32_t>(old >> 59u);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }

private:
    static constexpr std::uint64_t kIncrement = 1442695040888963407ull;
    std::uint64_t m_state = 0;
};
