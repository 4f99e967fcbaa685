// The Umm al-Qura month table: the first day of each month of the Hijri years 1318-1500, in
// calendar order, as its day number minus 2,400,000. Kept apart because it is generated data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace common::dateutils::detail {

inline constexpr int kUmmAlQuraFirstYear = 1318;
inline constexpr int kUmmAlQuraLastYear = 1500;
inline constexpr std::size_t kUmmAlQuraMonths = (kUmmAlQuraLastYear - kUmmAlQuraFirstYear + 1) * 12;

extern const std::array<int32_t, kUmmAlQuraMonths> kUmmAlQuraMonthStarts;

}  // namespace common::dateutils::detail
