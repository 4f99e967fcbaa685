// Configuration: the device-type codes (TDeviceType::devType) of the camera family whose page
// images need the family's own preprocessing. A build for other readers edits this table only;
// every decision about the family reads it, and so do the tests.
#pragma once

#include <array>
#include <cstdint>

namespace imagemanipulation::forCameraFamilyA {

inline constexpr std::array<int32_t, 11> familyADeviceTypes{
    0x00000501, 0x00000502, 0x00000503, 0x00000504, 0x00000505, 0x00000506,
    0x00000507, 0x00000508, 0x00000509, 0x0000050A, 0x0000050B,
};

}  // namespace imagemanipulation::forCameraFamilyA
