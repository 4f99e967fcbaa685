// Check digits of two national personal numbers: the 13-digit Romanian personal numeric code
// (CNP) and the 12-digit Kuwaiti civil identification number. Both read only the digits that
// the check digit covers, so a whole number or just its prefix may be passed.
#pragma once

#include <string>

namespace common::romcnp {

// The check digit 0-9 of the first 12 digits; 10 when fewer than 12 characters are given or one
// of the first 12 is not an ASCII digit.
int getChecksum(std::string const& number);

}  // namespace common::romcnp

namespace common::kwtpn {

// 11 minus the weighted sum of the first 11 digits modulo 11, so 1 to 11; 10 also stands for
// fewer than 11 characters or a non-digit among the first 11.
int getChecksum(std::string const& number);

}  // namespace common::kwtpn
