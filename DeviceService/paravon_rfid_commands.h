// The RFID library's command numbers and answer codes as the adapter's files use them, kept in one
// place so the adapter's concerns (device, readings, results, certificate stores) agree on them.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace paravon_rfid {

// Answers.
constexpr uint32_t kNoDevice = 0x80010001;
// The adapter's own answer for "not available": no library, no data, not supported.
constexpr uint32_t kNotInitialized = 0x80010002;
constexpr uint32_t kBadParameter = 0x80010004;

// Commands of the library.
constexpr int32_t kGetDeviceCount = 1;
constexpr int32_t kSetCurrentDevice = 3;
constexpr int32_t kGetDeviceName = 22;
constexpr int32_t kLoadPaCertificates = 50;
constexpr int32_t kLoadTaCertificates = 52;
constexpr int32_t kTrustPkd = 107;
constexpr int32_t kManualDetection = 0x81;
constexpr int32_t kClearResults = 0x1006;
constexpr int32_t kClearSession = 27;
constexpr int32_t kProcessScenario = 0x3000;
constexpr int32_t kCancelReading = 26;
constexpr int32_t kAddPkdResource = 0x2001;
constexpr int32_t kRefreshPkdStore = 0x2002;
constexpr int32_t kClearPkdStore = 0x2003;
constexpr int32_t kTccParams = 0x5000;
constexpr int32_t kExportSession = 0x1031;

// Whether the library's initialisation or device selection succeeded.
inline bool succeeded(uint32_t result) {
    return result == 1 || result == 2;
}

inline std::string hexText(uint64_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

}  // namespace paravon_rfid
