// The switch table of "authParams": each key turns on one authenticity check bit, with its
// default when the key is absent. All defaults together give the mask 0x1F3A2FF.
#include "common/processing/authenticity_params.h"

#include <cstdint>

#include <json/value.h>

namespace processparams {

namespace {

// Settles "checkAuth" first and the mask second. A false "checkAuth" ends the work with a mask of
// 0; otherwise the bits of the switched-on table rows are ORed into a new mask, or a given mask is
// kept. A "checkAuth" that is still absent is filled in last, from the mask.
struct AuthSwitch {
    const char* key;
    uint64_t bit;
    bool byDefault;
};

constexpr AuthSwitch kSwitches[] = {
    {"checkLiveness", 0x200000, true},
    {"checkUVLuminiscence", 0x1, true},
    {"checkIRB900", 0x2, true},
    {"checkImagePatterns", 0x4, true},
    {"checkFibers", 0x10, true},
    {"checkExtMRZ", 0x800000, true},
    {"checkExtOCR", 0x400000, true},
    {"checkSecurityText", 0x40, true},
    {"checkAxial", 0x8, true},
    {"checkBarcodeFormat", 0x10000, true},
    {"checkIRVisibility", 0x20, true},
    {"checkIPI", 0x80, true},
    {"checkPhotoEmbedding", 0x200, true},
    {"checkPhotoComparison", 0x8000, true},
    {"checkPhotoArea", 0x2000, true},
    {"checkKinegram", 0x20000, true},
    {"checkStatusOnly", 0x80000000, false},
    {"checkLetterScreen", 0x40000, false},
    {"checkFingerprintComparison", 0x100000, true},
    {"checkEncryptedIPI", 0x1000000, true},
};

}  // namespace

void authParamsToProcessAuth(Json::Value& processParam) {
    // An absent "checkAuth" becomes true here, before the mask is known, so in this scenario it
    // stays true even if the mask ends up 0.
    if (processParam.get("scenario", "").asString() == "FullAuth") {
        processParam["checkAuth"] = processParam.get("checkAuth", true).asBool();
    }
    if (!processParam.get("checkAuth", true).asBool()) {
        processParam["processAuth"] = 0;
        return;
    }
    uint64_t mask = processParam.get("processAuth", Json::Value(Json::UInt64(0))).asUInt64();
    // The named switches win over a given mask; with neither present, the table defaults apply.
    if (processParam.isMember("authParams") || !processParam.isMember("processAuth")) {
        // An absent "authParams" gives a null value, on which get() returns the default of each
        // row.
        const Json::Value authParams = processParam.get("authParams", Json::Value());
        // The given mask is dropped, not merged. With only "checkLiveness" set to false the result
        // is 0x1F3A2FF - 0x200000 = 0x1D3A2FF.
        mask = 0;
        for (const AuthSwitch& row : kSwitches) {
            if (authParams.get(row.key, row.byDefault).asBool()) {
                mask |= row.bit;
            }
        }
        processParam["processAuth"] = Json::Value(Json::UInt64(mask));
    }
    if (!processParam.isMember("checkAuth")) {
        processParam["checkAuth"] = mask != 0;
    }
}

}  // namespace processparams
