// RFC 9285 base45: the text form of bytes in compact machine-readable codes (QR payloads of
// health and travel certificates). Both directions report failure by -1 and never throw.
#pragma once

#include <string>

namespace common::base45 {

// 0 with the encoding of `in` in `out`; -1 for an empty input, `out` untouched.
int encode(std::string const& in, std::string& out);

// 0 with the bytes of `in` in `out`; lower-case letters read as their capitals. -1 for an empty
// text or one whose length leaves 1 when divided by 3 (`out` untouched), and for a group with a
// character outside the alphabet or a value too large for its bytes (a triplet above 65535, a
// final pair above 255): `out` then holds the bytes of the groups before it.
int decode(std::string const& in, std::string& out);

}  // namespace common::base45
