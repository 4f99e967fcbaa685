// The typed form of a processing request: what its "processParam" object asks for (image modes,
// authenticity checks, scenario, options, switches, lists and two embedded JSON fragments), read
// from request text and written back as request text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/container/vendor_enums.h"
#include "common/processing/process_modes.h"

namespace Json {
class Value;
}

class ProcessParamsHolder {
public:
    // The defaults; `mode` stays 0 until a request is read.
    ProcessParamsHolder();
    explicit ProcessParamsHolder(std::string const& text);
    // The whole request (the object holding "processParam"), read through its compact text.
    explicit ProcessParamsHolder(Json::Value const& request);

    // Resets to the defaults (options, dateFormat, xmlResults and the three lists excepted), reads
    // the request and widens `mode`. Unreadable text leaves the defaults, widened.
    void fromString(std::string const& text);
    void initDefaults();
    // The request as compact text {"processParam": {...}}; switches only where they differ from
    // their defaults.
    std::string ToString() const;

    // Sets (or clears) the bits in `mode`.
    void SetMode(eZAVO_GetImage_Modes bits, bool set);
    void SetProcessParam(unsigned int mode, bool extend);
    // Widens `mode` by the rules of what each processing step needs; returns the result.
    uint32_t ExtendProcessingMode();
    void SetProcessAuth(unsigned long processAuth);
    void SetDocumentIdList(std::vector<int> const& ids);
    void SetFieldTypesFilter(std::vector<int> const& types);
    bool NeedProcess() const;

    ProcessOptions options;
    std::string scenario = "Unknown";
    // Compact text of {"config": [...]}, or empty.
    std::string config;
    // Compact text of {"authSafeModeSettings": value}, or empty.
    std::string authSafeModeSettings;
    // eZAVO_GetImage_Modes bits: what to process.
    uint32_t mode = 0;
    // eZAVO_Authenticity bits: which authenticity checks to run.
    uint64_t processAuth = 0;
    bool doCompressOutImages = false;
    bool doExtendProcessingMode = true;
    bool singleImageProcess = false;
    bool doDetectCan = false;
    bool doFlipYAxis = false;
    bool doLex = false;
    bool log = false;
    bool stopOnMrz = false;
    bool returnCroppedBarcode = false;
    bool parseBarcodes = true;
    std::string dateFormat;
    int32_t measureSystem = 0;
    int32_t lexAnalysisDepth = 0;
    int32_t shiftExpiryDate = 0;
    int32_t convertCase = 0;
    int32_t minimalHolderAge = 0;
    bool serializeContainers = true;
    bool debugSaveRFIDSession = false;
    int32_t barcodeParserType = 0;
    bool strictBarcodeDigitalSignatureCheck = false;
    bool codeConvertRusCodes = false;
    bool xmlResults = false;
    bool disableAuthResolutionFilter = false;
    bool splitNames = false;
    // Whether "processAuth" is read at all.
    bool checkAuth = true;
    bool generateNumericCodes = false;
    bool selectLongestNames = false;
    std::string extendedStopList;
    std::vector<int> documentIdList;
    std::vector<int> fieldTypesFilter;
    std::vector<unsigned int> resultTypeOutput;
};
