// The named options of a processing request ("rfid", "checkLiveness", ...): their numbers, the
// conversion between name and number, and the set of options one request switches on or off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace processparams {

// 0 has no name: every name that is not an option converts to it.
enum class eProcessMode : int32_t {
    creditcard = 1,
    debugSaveLogs = 2,
    debugSaveImages = 3,
    debugSaveImagesCroppedByFrame = 4,
    debugSaveCroppedImages = 5,
    rfid = 6,
    lex = 7,
    id3Rus = 8,
    multipageProcessing = 9,
    uvTorchPresent = 10,
    disableFocusingCheck = 11,
    switchToUvProcessImage = 12,
    returnUncroppedImage = 13,
    doublePageSpread = 14,
    manualCrop = 15,
    checkHologram = 16,
    generateDoublePageSpreadImage = 17,
    encryptResults = 18,
    respectImageQuality = 19,
    returnPackageForReprocess = 20,
    authSafeMode = 21,
    uvBackgroundCompensated = 22,
    checkAndFilterImages = 23,
    limitAuthToDeviceImages = 24,
    checkVDS = 25,
    respectStopList = 26,
    useVizora = 27,
    oneShotIdentification = 28,
    checkLiveness = 29,
    requestContainsPdf = 30,
    debugGetImageHash = 31,
    strictImageQuality = 32,
    generateDTCVC = 33,
};

// Hashes an enumeration by its integer value.
struct EnumClassHash {
    template <class T>
    std::size_t operator()(T value) const noexcept {
        return static_cast<std::size_t>(value);
    }
};

class ProcessModeConvertor {
public:
    // The 33 option names and their numbers.
    static std::unordered_map<std::string, eProcessMode> getMap();
    // The option of exactly that name (case and blanks count), or 0.
    static eProcessMode convert(std::string const& name);
    // The option's name, or empty for 0 and numbers without a name.
    static std::string convert(eProcessMode mode);
};

}  // namespace processparams

// The options of one request. An option is absent, or present as true or false.
class ProcessOptions {
public:
    void setOption(processparams::eProcessMode const& mode, bool value);
    // A name that is no option sets option 0.
    void setOption(std::string const& name, bool value);
    // False when the option is absent.
    bool getOption(processparams::eProcessMode const& mode) const;
    bool hasOption(processparams::eProcessMode mode) const;

private:
    // The request writer lists every entry.
    friend class ProcessParamsHolder;

    std::unordered_map<processparams::eProcessMode, bool, processparams::EnumClassHash> options_;
};
