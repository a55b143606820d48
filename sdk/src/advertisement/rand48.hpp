#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace larkspire {
namespace advertisement {

// The 48-bit linear congruential generator of the POSIX drand48 family, kept in the object so
// that each advertisement slot draws from a sequence of its own and nothing global is touched.
class rand48
{
public:
    explicit rand48(std::uint32_t seed_seconds = 0) { seed(seed_seconds); }

    // srand48's rule: the seconds in the high 32 bits, 0x330E below.
    void seed(std::uint32_t seconds)
    {
        state_ = ((static_cast<std::uint64_t>(seconds) << 16) + 0x330E) & mask;
    }

    // lrand48: the top 31 bits of the next state.
    std::uint32_t next()
    {
        state_ = (multiplier * state_ + increment) & mask;
        return static_cast<std::uint32_t>(state_ >> 17);
    }

    // A number in [0, 1) from one draw.
    double next_unit();

    std::uint64_t state() const { return state_; }

private:
    static constexpr std::uint64_t mask = (std::uint64_t(1) << 48) - 1;
    static constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
    static constexpr std::uint64_t increment = 0xB;
    std::uint64_t state_ = 0;
};

// Draws once and returns the index whose cumulative weight first reaches the draw scaled to the
// total. Returns weights.size() when nothing can be drawn (no weights, or a total that is not
// above zero), so a caller never indexes past its list.
std::size_t weighted_random_index(rand48& generator, const std::vector<double>& weights);

} // namespace advertisement
} // namespace larkspire
