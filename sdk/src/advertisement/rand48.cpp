/*
 * Scales the generator's 31-bit draws to [0, 1) and uses one draw to pick an index from a list of
 * weights, in proportion to those weights.
 */
#include "advertisement/rand48.hpp"

#include <algorithm>

namespace larkspire {
namespace advertisement {

double rand48::next_unit()
{
    const double scale = 1.0 / 2147483648.0; // 2^-31
    double u = 0;
    do {
        u = next() * scale;
    } while (u >= 1.0);
    return u;
}

std::size_t weighted_random_index(rand48& generator, const std::vector<double>& weights)
{
    if (weights.empty())
        return weights.size();
    std::vector<double> cumulative;
    cumulative.reserve(weights.size());
    double sum = 0;
    for (double w : weights) {
        sum += w;
        cumulative.push_back(sum);
    }
    const double total = cumulative.back();
    // The negated test also refuses a NaN total.
    if (!(total > 0))
        return weights.size();
    const double v = generator.next_unit() * total;
    // This finds the first running sum not below v: weights {1, 3} give sums {1, 4}, and a draw of
    // 0.5 gives v = 2, so index 1.
    const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), v);
    return static_cast<std::size_t>(it - cumulative.begin());
}

} // namespace advertisement
} // namespace larkspire
