// The process's one pseudo-random generator, reseeded from the time of day.
#pragma once

#include <cstdint>
#include <functional>

namespace zelv {

// Milliseconds since midnight UTC, 0 to 86,399,999.
using Clock = std::function<std::uint32_t()>;
std::uint32_t systemClock();

class ChanceSource {
public:
    explicit ChanceSource(Clock clock = systemClock) : m_clock(std::move(clock)) {}

    void reseed() { m_seed = m_clock(); }
    // 0 to n - 1: the upper half of the stepped seed times n.
    std::uint32_t draw(std::uint32_t n) {
        m_seed = m_seed * 134775813u + 1u;
        return static_cast<std::uint32_t>((std::uint64_t{m_seed} * n) >> 32);
    }

    std::uint32_t seed() const { return m_seed; }

private:
    Clock m_clock;
    std::uint32_t m_seed = 0;
};

} // namespace zelv
