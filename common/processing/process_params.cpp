// Requests are read and written with RapidJSON through the result JSON layer, so that numbers are
// classified exactly as every other request reader does: a member of the wrong JSON type is
// skipped and the field keeps its value.
#include "common/processing/process_params.h"

#include <cstring>
#include <utility>

#include <json/value.h>
#include <rapidjson/document.h>

#include "common/container/json/json_arrays.h"
#include "common/container/json/json_layer.h"
#include "common/container/json/json_text.h"
#include "common/container/jsoncpp_convert.h"
#include "common/processing/request_table.h"

namespace {

namespace json = common::container::json;
using processparams::eProcessMode;

// The first member of exactly that name, or null; unlike GetMember it tells a member holding null
// from a missing one.
rapidjson::Value* findMember(rapidjson::Value& object, const char* name) {
    // RapidJSON's member iteration requires an object, so other kinds of value are turned away
    // first.
    if (!object.IsObject()) {
        return nullptr;
    }
    const std::size_t length = std::strlen(name);
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        // The lengths are compared first, which keeps memcmp within both names and tells apart
        // names holding a zero character, where strcmp would stop early.
        if (member->name.GetStringLength() == length &&
            std::memcmp(member->name.GetString(), name, length) == 0) {
            return &member->value;
        }
    }
    return nullptr;
}

// The order of the tests matters: MemberCount() may only be asked of an object.
bool hasEntries(const rapidjson::Value& object) {
    return object.IsObject() && object.MemberCount() != 0;
}

void readString(rapidjson::Value& object, std::string& out, const char* name) {
    json::FromJson(json::GetMember(object, name), out);
}

// The compact text of {name: value}.
std::string wrapped(const char* name, const rapidjson::Value& value) {
    // The value belongs to another document, so it is copied with this document's allocator. The
    // name is only referenced and must outlive the call, as the literals passed here do. The array
    // [1,2] under "config" becomes {"config":[1,2]}, a text that stays valid after the parsed
    // request is gone.
    rapidjson::Document document(rapidjson::kObjectType);
    document.AddMember(rapidjson::StringRef(name), rapidjson::Value(value, document.GetAllocator()),
                       document.GetAllocator());
    return json::ToString(document);
}

// The member `name` of the object that `text` holds, copied into `target` under that name.
void unwrapInto(const std::string& text, const char* name, rapidjson::Value& target,
                json::Allocator& allocator) {
    if (text.empty()) {
        return;
    }
    // This document is destroyed on return, so the member is copied into memory of the target's
    // allocator. Moving it would leave the target pointing at freed memory.
    rapidjson::Document document = json::ReadString(text);
    if (rapidjson::Value* member = findMember(document, name)) {
        target.AddMember(rapidjson::StringRef(name), rapidjson::Value(*member, allocator), allocator);
    }
}

void addIntList(rapidjson::Value& target, const char* name, const std::vector<int>& list,
                json::Allocator& allocator) {
    if (list.empty()) {
        return;
    }
    rapidjson::Value array(rapidjson::kArrayType);
    for (int value : list) {
        array.PushBack(value, allocator);
    }
    // AddMember takes over the contents of `array` and leaves it null, so it comes after the last
    // PushBack.
    target.AddMember(rapidjson::StringRef(name), array, allocator);
}

// The characters are copied by length, so the document does not depend on `text` afterwards and a
// zero character inside it is kept.
void addText(rapidjson::Value& target, const char* name, const std::string& text,
             json::Allocator& allocator) {
    if (!text.empty()) {
        target.AddMember(
            rapidjson::StringRef(name),
            rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator),
            allocator);
    }
}

// The request names written for mode bits, in the order they are written.
constexpr std::pair<const char*, uint32_t> kModeNames[] = {
    {"imageQA", 0x10000}, {"images", 0x8},    {"mrz", 0x40},    {"ocr", 0x80},           {"graphics", 0x4},
    {"barcode", 0x100},   {"detect", 0x8000}, {"locate", 0x10}, {"authenticity", 0x200},
};

}  // namespace

ProcessParamsHolder::ProcessParamsHolder() = default;

ProcessParamsHolder::ProcessParamsHolder(std::string const& text) {
    fromString(text);
}

// The request goes through its text form so that it is read by the same RapidJSON path as a
// request that arrives as text.
ProcessParamsHolder::ProcessParamsHolder(Json::Value const& request) {
    initDefaults();
    fromString(common::container::jsoncpp::convert(request));
}

// These values stand for whatever a request leaves out. ToString omits most switches that equal
// their default, so its defaults have to agree with these: parseBarcodes is true in both places,
// and changing only one would make an omitted member read back as the opposite value.
void ProcessParamsHolder::initDefaults() {
    scenario = "Unknown";
    config.clear();
    authSafeModeSettings.clear();
    mode = 0;
    processAuth = 0;
    doCompressOutImages = false;
    doExtendProcessingMode = true;
    singleImageProcess = false;
    doDetectCan = false;
    doFlipYAxis = false;
    doLex = false;
    log = false;
    stopOnMrz = false;
    returnCroppedBarcode = false;
    parseBarcodes = true;
    measureSystem = 0;
    lexAnalysisDepth = 0;
    shiftExpiryDate = 0;
    convertCase = 0;
    minimalHolderAge = 0;
    serializeContainers = true;
    debugSaveRFIDSession = false;
    barcodeParserType = 0;
    strictBarcodeDigitalSignatureCheck = false;
    codeConvertRusCodes = false;
    disableAuthResolutionFilter = false;
    splitNames = false;
    checkAuth = true;
    generateNumericCodes = false;
    selectLongestNames = false;
    extendedStopList.clear();
}

// Works in a fixed order: defaults, the mode number, mode bits requested by name, named options,
// the plain fields, the parts kept as JSON text, and last the extension of the mode, which depends
// on what was read before it.
void ProcessParamsHolder::fromString(std::string const& text) {
    initDefaults();
    const quorvex::ProcessParameters requests;
    rapidjson::Document root = json::ReadString(text);
    rapidjson::Value& params = json::GetMember(root, "processParam");
    if (hasEntries(root) && hasEntries(params)) {
        readString(params, scenario, "scenario");
        json::uintFromJson(params, mode, "processParam");

        checkAuth = true;
        processAuth = 0;
        const bool checkAuthGiven = findMember(params, "checkAuth") != nullptr;
        if (checkAuthGiven) {
            json::boolFromJson(params, checkAuth, "checkAuth");
        }
        // With "checkAuth": false the number in the request is not read, so processAuth stays 0
        // whatever "processAuth" says.
        if (!checkAuthGiven || checkAuth) {
            json::uint64FromJson(params, processAuth, "processAuth");
        }

        for (const std::string& name : requests.getFullRequestsList()) {
            // Names only add bits to the number read above, and only a JSON true counts: a
            // "processParam" of 128 (0x80) together with "ocr": false keeps bit 0x80.
            if (json::GetMember(params, name).IsTrue()) {
                mode |= requests.getImageModes(name);
            }
        }

        // Boolean members that name no option ("ocr", "doLex", ...) would all land on option 0 and
        // be written back under an empty name: they make no entry.
        for (auto member = params.MemberBegin(); member != params.MemberEnd(); ++member) {
            // GetBool() may only be called on a boolean, so members of other types are passed over
            // here.
            if (!member->value.IsBool()) {
                continue;
            }
            const eProcessMode option = processparams::ProcessModeConvertor::convert(
                std::string(member->name.GetString(), member->name.GetStringLength()));
            // If a name is repeated, its last boolean wins, since setOption overwrites the entry.
            if (option != eProcessMode{}) {
                options.setOption(option, member->value.GetBool());
            }
        }

        // This switch and doDetectCan below steer ExtendProcessingMode, so they must be read
        // before it runs.
        json::boolFromJson(params, doExtendProcessingMode, "doExtendProcessingMode");
        json::boolFromJson(params, singleImageProcess, "singleImageProcess");
        json::boolFromJson(params, doDetectCan, "doDetectCan");
        json::boolFromJson(params, doFlipYAxis, "doFlipYAxis");
        json::boolFromJson(params, doLex, "doLex");
        json::intFromJson(params, lexAnalysisDepth, "lexAnalysisDepth");
        json::intFromJson(params, shiftExpiryDate, "shiftExpiryDate");
        json::intFromJson(params, convertCase, "convertCase");
        json::intFromJson(params, minimalHolderAge, "minimalHolderAge");
        readString(params, dateFormat, "dateFormat");
        readString(params, extendedStopList, "extendedStopList");
        json::intFromJson(params, measureSystem, "measureSystem");
        json::intFromJson(params, barcodeParserType, "barcodeParserType");
        json::boolFromJson(params, codeConvertRusCodes, "codeConvertRusCodes");
        json::boolFromJson(params, log, "log");
        json::boolFromJson(params, stopOnMrz, "stopOnMrz");
        json::boolFromJson(params, returnCroppedBarcode, "returnCroppedBarcode");
        json::boolFromJson(params, parseBarcodes, "parseBarcodes");
        json::boolFromJson(params, strictBarcodeDigitalSignatureCheck, "strictBarcodeDigitalSignatureCheck");
        json::boolFromJson(params, serializeContainers, "serializeContainers");
        json::ArrayFromJson<int>(params, documentIdList, "documentIdList");
        json::ArrayFromJson<int>(params, fieldTypesFilter, "fieldTypesFilter");
        json::ArrayFromJson<unsigned int>(params, resultTypeOutput, "resultTypeOutput");
        json::boolFromJson(params, debugSaveRFIDSession, "debugSaveRFIDSession");
        json::boolFromJson(params, xmlResults, "xmlResults");
        json::boolFromJson(params, splitNames, "splitNames");
        json::boolFromJson(params, generateNumericCodes, "generateNumericCodes");
        json::boolFromJson(params, selectLongestNames, "selectLongestNames");
        json::boolFromJson(params, doCompressOutImages, "doCompressOutImages");
        json::boolFromJson(params, disableAuthResolutionFilter, "disableAuthResolutionFilter");

        rapidjson::Value& configValue = json::GetMember(params, "config");
        // Only an array is kept here, whereas the safe mode settings below may be any value but
        // null. Both are stored wrapped under their own name, the form that unwrapInto expects
        // when ToString puts them back.
        if (configValue.IsArray()) {
            config = wrapped("config", configValue);
        }
        rapidjson::Value& safeMode = json::GetMember(params, "authSafeModeSettings");
        if (!safeMode.IsNull()) {
            authSafeModeSettings = wrapped("authSafeModeSettings", safeMode);
        }
        rapidjson::Value& authParams = json::GetMember(params, "authParams");
        if (!authParams.IsNull()) {
            bool liveness = false;
            json::boolFromJson(authParams, liveness, "checkLiveness");
            // The nested flag can only switch the option on. As this runs after the loop over the
            // options, true here overrides a top-level "checkLiveness": false, while false here
            // leaves a top-level true alone.
            if (liveness) {
                options.setOption(eProcessMode::checkLiveness, true);
            }
        }
    }
    // Runs even when the request holds no parameters: with the defaults and no options set, the
    // mode then goes from 0 to 0x8.
    ExtendProcessingMode();
}

// Writes the request in the form fromString reads. The mode is written as it stands, already
// extended if it came from fromString: a request with "processParam": 128 is written with 295160
// (0x480F8) and the names images, mrz, ocr, detect and locate.
std::string ProcessParamsHolder::ToString() const {
    rapidjson::Document document(rapidjson::kObjectType);
    json::Allocator& allocator = document.GetAllocator();
    rapidjson::Value params(rapidjson::kObjectType);

    // Bits without a name in the table, such as 0x20 and 0x40000, are carried by the
    // "processParam" number alone.
    for (const auto& [name, bit] : kModeNames) {
        if ((mode & bit) != 0) {
            params.AddMember(rapidjson::StringRef(name), true, allocator);
        }
    }
    addText(params, "scenario", scenario, allocator);
    // Written even when 0, so the object is never empty; fromString ignores an empty one.
    params.AddMember("processParam", rapidjson::Value(mode), allocator);
    // The cast selects RapidJSON's 64-bit unsigned constructor whatever integer type the field has
    // on the platform.
    params.AddMember("processAuth", rapidjson::Value(static_cast<uint64_t>(processAuth)), allocator);

    // `byDefault` has to be the value initDefaults gives the field: parseBarcodes is written only
    // when false, doLex only when true.
    auto addSwitch = [&](const char* name, bool value, bool byDefault) {
        if (value != byDefault) {
            params.AddMember(rapidjson::StringRef(name), value, allocator);
        }
    };
    // Leaving out 0 loses nothing, since initDefaults sets each of the numbers written this way to
    // 0.
    auto addNumber = [&](const char* name, int32_t value) {
        if (value != 0) {
            params.AddMember(rapidjson::StringRef(name), rapidjson::Value(value), allocator);
        }
    };
    addSwitch("doCompressOutImages", doCompressOutImages, false);
    addSwitch("doExtendProcessingMode", doExtendProcessingMode, true);
    addSwitch("singleImageProcess", singleImageProcess, false);
    addSwitch("doDetectCan", doDetectCan, false);
    addSwitch("doFlipYAxis", doFlipYAxis, false);
    addSwitch("doLex", doLex, false);
    addNumber("lexAnalysisDepth", lexAnalysisDepth);
    addNumber("shiftExpiryDate", shiftExpiryDate);
    addNumber("convertCase", convertCase);
    addNumber("minimalHolderAge", minimalHolderAge);
    addSwitch("log", log, false);
    addSwitch("stopOnMrz", stopOnMrz, false);
    addSwitch("returnCroppedBarcode", returnCroppedBarcode, false);
    addSwitch("parseBarcodes", parseBarcodes, true);
    addSwitch("strictBarcodeDigitalSignatureCheck", strictBarcodeDigitalSignatureCheck, false);
    addSwitch("serializeContainers", serializeContainers, true);
    addSwitch("disableAuthResolutionFilter", disableAuthResolutionFilter, false);
    addSwitch("splitNames", splitNames, false);
    addSwitch("generateNumericCodes", generateNumericCodes, false);
    addSwitch("selectLongestNames", selectLongestNames, false);

    // Options set to false are written as well, so they come back as present and false. The order
    // follows the unordered map, so the text should not be compared by member order.
    for (const auto& [option, value] : options.options_) {
        const std::string name = processparams::ProcessModeConvertor::convert(option);
        // `name` ends with each turn of the loop, so its characters are copied; the StringRef used
        // for literals would dangle here.
        params.AddMember(
            rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator),
            rapidjson::Value(value), allocator);
    }

    addIntList(params, "documentIdList", documentIdList, allocator);
    addIntList(params, "fieldTypesFilter", fieldTypesFilter, allocator);
    addText(params, "dateFormat", dateFormat, allocator);
    addText(params, "extendedStopList", extendedStopList, allocator);
    params.AddMember("measureSystem", rapidjson::Value(measureSystem), allocator);
    addNumber("barcodeParserType", barcodeParserType);
    if (codeConvertRusCodes) {
        params.AddMember("codeConvertRusCodes", true, allocator);
    }
    params.AddMember("checkAuth", checkAuth, allocator);
    // The stored text already has the form {"config": ...}, so the inner value is taken out;
    // adding the text whole would nest the name twice.
    unwrapInto(config, "config", params, allocator);
    unwrapInto(authSafeModeSettings, "authSafeModeSettings", params, allocator);

    // This moves `params` into the document and leaves it null, so every member must have been
    // added before.
    document.AddMember("processParam", params, allocator);
    return json::ToString(document);
}

// Changes just the given bits and does not run the extension. Clearing 0x80 in 0x480F8 gives
// 0x48078: bits that were added because of it, such as 0x20, remain.
void ProcessParamsHolder::SetMode(eZAVO_GetImage_Modes bits, bool set) {
    if (set) {
        mode |= bits;
    } else {
        // The cast makes the complement a 32-bit unsigned one, so that all other bits of the mode
        // survive the "and".
        mode &= ~static_cast<uint32_t>(bits);
    }
}

// Replaces the mode instead of adding to it. Even with `extend` true the number stays as given
// while doExtendProcessingMode is false.
void ProcessParamsHolder::SetProcessParam(unsigned int newMode, bool extend) {
    mode = newMode;
    if (extend) {
        ExtendProcessingMode();
    }
}

// Adds the bits that other bits and settings imply, and never removes one. With 0x80 the mode
// grows to 0x88, 0xA8, 0xF8, 0x80F8 and finally 0x480F8. The result already satisfies every rule,
// so running it again, as when a written request is read back, changes nothing.
uint32_t ProcessParamsHolder::ExtendProcessingMode() {
    if (!doExtendProcessingMode) {
        return mode;
    }
    uint32_t m = mode | 0x8;
    if (doDetectCan) {
        m |= 0x10;
    }
    // This must come before the test of 0x20, which in turn sets the 0x10 tested further down; in
    // another order one pass would miss implied bits.
    if ((m & (0x200 | 0x80)) != 0) {
        m |= 0x20;
    }
    // 0x50 is 0x40 and 0x10 together.
    if ((m & 0x20) != 0) {
        m |= 0x50;
    }
    if ((m & 0x4) != 0) {
        m |= 0x10;
    }
    if ((m & 0x10) != 0) {
        m |= 0x8000;
    }
    // This depends on the named option, not on a mode bit, so the options must be set before the
    // call. With the rfid option alone a mode of 0 becomes 0x48.
    if (options.getOption(eProcessMode::rfid)) {
        m |= 0x40;
    }
    if ((m & 0x10) != 0) {
        m |= 0x40000;
    }
    mode = m;
    return mode;
}

// Replaces the whole value and leaves checkAuth alone. If checkAuth is false, the number is still
// written by ToString but not read back by fromString.
void ProcessParamsHolder::SetProcessAuth(unsigned long newProcessAuth) {
    processAuth = newProcessAuth;
}

// Replaces the earlier list. An empty one makes ToString leave the member out.
void ProcessParamsHolder::SetDocumentIdList(std::vector<int> const& ids) {
    documentIdList = ids;
}

void ProcessParamsHolder::SetFieldTypesFilter(std::vector<int> const& types) {
    fieldTypesFilter = types;
}

// The extension always adds 0x8, so the mode can be 0 only if the extension was not run or was
// switched off, or if the bits were cleared afterwards; doLex alone is then still work to do.
bool ProcessParamsHolder::NeedProcess() const {
    return mode != 0 || doLex;
}
