// Both check digits are weighted sums modulo 11 over the leading digits of the number.
#include "common/strings/check_digits.h"

#include <array>
#include <cstddef>

#include "common/strings/string_utils.h"

namespace {

constexpr int kUnusable = 10;

// The weighted digit sum of the first N characters, or -1 when they are not all digits.
template <std::size_t N>
int weightedSum(std::string const& number, std::array<int, N> const& weights) {
    if (number.size() < N) {
        return -1;
    }
    int sum = 0;
    for (std::size_t k = 0; k < N; ++k) {
        if (!common::StringUtils::isdigit(number[k])) {
            return -1;
        }
        sum += (number[k] - '0') * weights[k];
    }
    return sum;
}

}  // namespace

namespace common::romcnp {

int getChecksum(std::string const& number) {
    constexpr std::array<int, 12> weights{2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
    int const sum = weightedSum(number, weights);
    if (sum < 0) {
        return kUnusable;
    }
    int const r = sum % 11;
    return r == 10 ? 1 : r;
}

}  // namespace common::romcnp

namespace common::kwtpn {

int getChecksum(std::string const& number) {
    constexpr std::array<int, 11> weights{2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int const sum = weightedSum(number, weights);
    if (sum < 0) {
        return kUnusable;
    }
    return 11 - sum % 11;
}

}  // namespace common::kwtpn
