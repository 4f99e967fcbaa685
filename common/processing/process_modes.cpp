// The option name table is built once and only read afterwards, so conversions share it across
// threads without a lock.
#include "common/processing/process_modes.h"

#include <vector>

#include "common/type/map_keys.h"

namespace processparams {

namespace {

// Returning a reference to the one static table matters to the callers: convert() compares an
// iterator from one call with end() from another, which is valid only within the same map. Calling
// getMap() there would build two separate maps.
std::unordered_map<std::string, eProcessMode> const& modeTable() {
    static std::unordered_map<std::string, eProcessMode> const table = ProcessModeConvertor::getMap();
    return table;
}

}  // namespace

// Each call builds a new map. An option missing here cannot be converted in either direction, even
// if the enumeration has it, and the spelling is what requests are matched against, letter by
// letter.
std::unordered_map<std::string, eProcessMode> ProcessModeConvertor::getMap() {
    return {
        {"creditcard", eProcessMode::creditcard},
        {"debugSaveLogs", eProcessMode::debugSaveLogs},
        {"debugSaveImages", eProcessMode::debugSaveImages},
        {"debugSaveImagesCroppedByFrame", eProcessMode::debugSaveImagesCroppedByFrame},
        {"debugSaveCroppedImages", eProcessMode::debugSaveCroppedImages},
        {"rfid", eProcessMode::rfid},
        {"lex", eProcessMode::lex},
        {"id3Rus", eProcessMode::id3Rus},
        {"multipageProcessing", eProcessMode::multipageProcessing},
        {"uvTorchPresent", eProcessMode::uvTorchPresent},
        {"disableFocusingCheck", eProcessMode::disableFocusingCheck},
        {"switchToUvProcessImage", eProcessMode::switchToUvProcessImage},
        {"returnUncroppedImage", eProcessMode::returnUncroppedImage},
        {"doublePageSpread", eProcessMode::doublePageSpread},
        {"manualCrop", eProcessMode::manualCrop},
        {"checkHologram", eProcessMode::checkHologram},
        {"generateDoublePageSpreadImage", eProcessMode::generateDoublePageSpreadImage},
        {"encryptResults", eProcessMode::encryptResults},
        {"respectImageQuality", eProcessMode::respectImageQuality},
        {"returnPackageForReprocess", eProcessMode::returnPackageForReprocess},
        {"authSafeMode", eProcessMode::authSafeMode},
        {"uvBackgroundCompensated", eProcessMode::uvBackgroundCompensated},
        {"checkAndFilterImages", eProcessMode::checkAndFilterImages},
        {"limitAuthToDeviceImages", eProcessMode::limitAuthToDeviceImages},
        {"checkVDS", eProcessMode::checkVDS},
        {"respectStopList", eProcessMode::respectStopList},
        {"useVizora", eProcessMode::useVizora},
        {"oneShotIdentification", eProcessMode::oneShotIdentification},
        {"checkLiveness", eProcessMode::checkLiveness},
        {"requestContainsPdf", eProcessMode::requestContainsPdf},
        {"debugGetImageHash", eProcessMode::debugGetImageHash},
        {"strictImageQuality", eProcessMode::strictImageQuality},
        {"generateDTCVC", eProcessMode::generateDTCVC},
    };
}

// An exact lookup: "checkLiveness" gives 29, "checkliveness" gives 0.
eProcessMode ProcessModeConvertor::convert(std::string const& name) {
    auto const found = modeTable().find(name);
    return found == modeTable().end() ? eProcessMode{} : found->second;
}

// The table is keyed by name, so the way back searches by value. Numbers have to stay unique in
// the table, or the name returned would depend on the map's unspecified order.
std::string ProcessModeConvertor::convert(eProcessMode mode) {
    std::vector<std::string> const names = common::mapKeys(modeTable(), mode);
    return names.empty() ? std::string() : names.front();
}

}  // namespace processparams

// The last call for an option wins. Setting false still makes an entry, so hasOption() is then
// true while getOption() is false.
void ProcessOptions::setOption(processparams::eProcessMode const& mode, bool value) {
    options_[mode] = value;
}

// Unknown names share one entry: "abc" set to true and then "xyz" to false leave option 0 false.
void ProcessOptions::setOption(std::string const& name, bool value) {
    setOption(processparams::ProcessModeConvertor::convert(name), value);
}

// Looks up with find() so that asking never adds an entry; ProcessParamsHolder::ToString writes
// out every entry there is.
bool ProcessOptions::getOption(processparams::eProcessMode const& mode) const {
    auto const found = options_.find(mode);
    return found != options_.end() && found->second;
}

// Tells an option set to false from one that was never set, which getOption() cannot do.
bool ProcessOptions::hasOption(processparams::eProcessMode mode) const {
    return options_.count(mode) != 0;
}
