// The processing-parameter holder: reading requests (types, widening, options, fragments), writing
// them back, and the round trip. Texts whose option entries have no fixed order are compared as
// parsed JSON; the others byte for byte.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "common/processing/process_params.h"

namespace {

using processparams::eProcessMode;

eProcessMode modeOf(int value) {
    return static_cast<eProcessMode>(value);
}

// A failed parse is reported together with the text but does not stop the test; the caller goes on
// with whatever value the reader left.
Json::Value parse(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// Compact text with members by name, for comparing objects whatever their member order.
std::string canonical(const std::string& text) {
    // The empty indentation gives text on one line. jsoncpp keeps the members of an object sorted
    // by key, so two texts that differ just in member order become equal.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, parse(text));
}

std::string request(const std::string& processParam) {
    return R"({"processParam": )" + processParam + "}";
}

// These five members are written even when the fields have their defaults. A field such as
// parseBarcodes, true by default, is left out here and appears once it is false.
constexpr char kDefaultText[] =
    R"({"processParam":{"scenario":"Unknown","processParam":0,"processAuth":0,"measureSystem":0,"checkAuth":true}})";

TEST(ProcessParamsHolder, DefaultsAndTheirText) {
    const ProcessParamsHolder holder;
    EXPECT_EQ(holder.mode, 0u) << "construction applies no widening";
    EXPECT_EQ(holder.scenario, "Unknown");
    EXPECT_TRUE(holder.doExtendProcessingMode);
    EXPECT_TRUE(holder.parseBarcodes);
    EXPECT_TRUE(holder.serializeContainers);
    EXPECT_TRUE(holder.checkAuth);
    EXPECT_FALSE(holder.NeedProcess());
    EXPECT_EQ(holder.ToString(), kDefaultText);
}

TEST(ProcessParamsHolder, UnreadableRequestsGiveTheWidenedDefaults) {
    // An empty text, broken JSON, a top-level array, a missing processParam and one that is a
    // number or an empty object all end the same way: nothing is thrown and the fields checked
    // below have their defaults.
    const char* const texts[] = {
        "",
        "[]",
        "{}",
        "not json",
        R"({"processParam": 5})",
        R"({"processParam": {}})",
        R"({"other": {"mrz": true}})",
        "[{\"processParam\": {\"mrz\": true}}]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const ProcessParamsHolder holder{std::string(text)};
        // Unlike the default constructor, reading a text applies the widening even when nothing
        // could be read, and widening an empty mask gives 0x8.
        EXPECT_EQ(holder.mode, 0x8u);
        EXPECT_EQ(holder.processAuth, 0u);
        EXPECT_EQ(holder.scenario, "Unknown");
        EXPECT_FALSE(holder.options.hasOption(modeOf(6)));
    }
}

TEST(ProcessParamsHolder, ModesFromRequestNamesAndWidening) {
    struct Case {
        const char* name;
        std::string processParam;
        uint32_t mode;
    };
    // A request name that is true adds its image modes, then the widening adds more bits. For mrz
    // that is 0x40 and then 0x8, giving 0x48; for ocr 0x84 becomes 0x480FC, but stays 0x84 when
    // doExtendProcessingMode is false. rfid has no image modes, so its 0x40 comes from the
    // widening looking at the option. doDetectCan alone leads to 294936, which is 0x48018. A mask
    // of -1 or 4294967296 does not fit 32 unsigned bits and is dropped, leaving 0x8.
    const Case cases[] = {
        {"mrz", R"({"mrz": true})", 0x48},
        {"ocr widens", R"({"ocr": true})", 0x480FC},
        {"no widening", R"({"ocr": true, "doExtendProcessingMode": false})", 0x84},
        {"mask and a false request", R"({"processParam": 1, "ocr": false})", 0x9},
        {"a number is no boolean", R"({"mrz": 1})", 0x8},
        {"rfid widens through its option", R"({"rfid": true})", 0x48},
        {"rfid option false", R"({"rfid": false, "mrz": true})", 0x48},
        {"bankCard adds nothing", R"({"bankCard": true})", 0x8},
        {"graphics", R"({"graphics": true})", 0x4801C},
        {"detect can", R"({"doDetectCan": true})", 294936},
        {"authenticity", R"({"authenticity": true})", 0x48278},
        {"mask out of range is skipped", R"({"processParam": -1})", 0x8},
        {"mask too large is skipped", R"({"processParam": 4294967296})", 0x8},
        {"largest mask", R"({"processParam": 4294967295})", 0xFFFFFFFF},
        {"every name",
         R"({"imageQA": true, "images": true, "locate": true, "detect": true, "doctype": true})", 0x58078},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessParamsHolder holder{request(c.processParam)};
        EXPECT_EQ(holder.mode, c.mode);
    }
}

TEST(ProcessParamsHolder, ExtendProcessingModeAppliesEachRuleOnce) {
    ProcessParamsHolder holder;
    // The second argument asks for the widening. The call replaces the mask instead of adding to
    // it, which is why 0x200 set further down keeps none of the bits of 0x4801C.
    holder.SetProcessParam(0x4, false);
    EXPECT_EQ(holder.mode, 0x4u);
    // Widening adds 0x48018 to 0x4.
    EXPECT_EQ(holder.ExtendProcessingMode(), 0x4801Cu);
    EXPECT_EQ(holder.ExtendProcessingMode(), 0x4801Cu) << "a second run adds nothing";
    holder.SetProcessParam(0x4, true);
    EXPECT_EQ(holder.mode, 0x4801Cu);

    // While this field is false, neither the widening argument nor a direct call to
    // ExtendProcessingMode changes the mask.
    holder.doExtendProcessingMode = false;
    holder.SetProcessParam(0x200, true);
    EXPECT_EQ(holder.mode, 0x200u);
    EXPECT_EQ(holder.ExtendProcessingMode(), 0x200u);
}

TEST(ProcessParamsHolder, AuthenticityMask) {
    struct Case {
        const char* name;
        std::string processParam;
        bool checkAuth;
        uint64_t processAuth;
    };
    // processAuth is read while checkAuth is true, and checkAuth takes a JSON boolean, so "false"
    // as text and the number 0 leave it at its default true and the mask 5 is read. The mask
    // itself must be an unsigned integer: 18446744073709551615, the largest 64-bit value, is kept,
    // while -5 and 5.0 are skipped and leave 0.
    const Case cases[] = {
        {"checks off", R"({"checkAuth": false, "processAuth": 5})", false, 0},
        {"checkAuth as text", R"({"checkAuth": "false", "processAuth": 5})", true, 5},
        {"checkAuth as number", R"({"checkAuth": 0, "processAuth": 5})", true, 5},
        {"checks on", R"({"checkAuth": true, "processAuth": 5})", true, 5},
        {"no checkAuth", R"({"processAuth": 18446744073709551615})", true, UINT64_MAX},
        {"negative mask skipped", R"({"processAuth": -5})", true, 0},
        {"fraction skipped", R"({"processAuth": 5.0})", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessParamsHolder holder{request(c.processParam)};
        EXPECT_EQ(holder.checkAuth, c.checkAuth);
        EXPECT_EQ(holder.processAuth, c.processAuth);
    }
}

TEST(ProcessParamsHolder, OptionsFromBooleanMembers) {
    const ProcessParamsHolder holder{request(
        R"({"rfid": true, "checkVDS": false, "ocr": true, "doLex": true, "respectStopList": 1,
            "strictImageQuality": true, "strictImageQuality": false})")};
    EXPECT_TRUE(holder.options.getOption(eProcessMode::rfid));
    EXPECT_TRUE(holder.options.hasOption(eProcessMode::checkVDS));
    EXPECT_FALSE(holder.options.getOption(eProcessMode::checkVDS));
    EXPECT_FALSE(holder.options.hasOption(eProcessMode::respectStopList)) << "a number is no boolean";
    EXPECT_FALSE(holder.options.getOption(eProcessMode::strictImageQuality)) << "a later member overwrites";
    // Members that name no option make no entry, so none is written back under an empty name.
    EXPECT_FALSE(holder.options.hasOption(modeOf(0)));
    // A stray entry for number 0 would be written with the name convert gives it, the empty one,
    // and would show up as an empty key followed by a colon.
    EXPECT_EQ(holder.ToString().find("\"\":"), std::string::npos) << holder.ToString();
}

TEST(ProcessParamsHolder, LivenessFromAuthParams) {
    struct Case {
        const char* name;
        std::string processParam;
        bool present;
        bool value;
    };
    // The nested switch can add the option but does not remove it or set it to false: true creates
    // checkLiveness as true, false leaves whatever the direct member gave.
    const Case cases[] = {
        {"switch on", R"({"authParams": {"checkLiveness": true}})", true, true},
        {"switch off changes nothing", R"({"checkLiveness": true, "authParams": {"checkLiveness": false}})",
         true, true},
        {"off alone adds no option", R"({"authParams": {"checkLiveness": false}})", false, false},
        {"number is no switch", R"({"authParams": {"checkLiveness": 1}})", false, false},
        {"authParams not an object", R"({"authParams": [true]})", false, false},
        {"option itself false", R"({"checkLiveness": false})", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessParamsHolder holder{request(c.processParam)};
        // The presence check is needed because getOption gives false both for an absent option and
        // for one stored as false, as in the third and the last row.
        EXPECT_EQ(holder.options.hasOption(eProcessMode::checkLiveness), c.present);
        EXPECT_EQ(holder.options.getOption(eProcessMode::checkLiveness), c.value);
    }
}

TEST(ProcessParamsHolder, EmbeddedFragments) {
    struct Case {
        const char* name;
        std::string processParam;
        std::string config;
        std::string authSafeModeSettings;
    };
    // A fragment is kept as compact text wrapped in an object under its own name, so [1, 2]
    // becomes {"config":[1,2]}. config has to be an array, if only an empty one;
    // authSafeModeSettings may be a number, an object or an array but not null. A skipped fragment
    // leaves the text empty, which differs from the kept text of an empty array.
    const Case cases[] = {
        {"config array", R"({"config": [1, 2]})", R"({"config":[1,2]})", ""},
        {"empty config array", R"({"config": []})", R"({"config":[]})", ""},
        {"config object ignored", R"({"config": {"a": 1}})", "", ""},
        {"safe mode of any type", R"({"authSafeModeSettings": 7})", "", R"({"authSafeModeSettings":7})"},
        {"safe mode object", R"({"authSafeModeSettings": {"a": [true]}})", "",
         R"({"authSafeModeSettings":{"a":[true]}})"},
        {"null safe mode ignored", R"({"authSafeModeSettings": null})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessParamsHolder holder{request(c.processParam)};
        EXPECT_EQ(holder.config, c.config);
        EXPECT_EQ(holder.authSafeModeSettings, c.authSafeModeSettings);
    }
}

TEST(ProcessParamsHolder, ScalarMembersNeedTheirOwnType) {
    // Members whose type or range does not fit are passed over without affecting the others:
    // 3000000000 is above the int limit 2147483647, 1.0 and "18" are not taken as integers, 5 is
    // no string, and neither 1 nor null is a boolean. Such fields keep their defaults, so
    // serializeContainers stays true and log stays false.
    const ProcessParamsHolder holder{request(
        R"({"scenario": "Mrz\u0000tail", "lexAnalysisDepth": 3000000000, "shiftExpiryDate": -2,
            "convertCase": 1.0, "minimalHolderAge": "18", "measureSystem": 1, "barcodeParserType": 2,
            "dateFormat": "dd/mm", "extendedStopList": 5, "log": 1, "stopOnMrz": true, "parseBarcodes": false,
            "serializeContainers": null, "documentIdList": [7, "8"], "fieldTypesFilter": 1,
            "resultTypeOutput": [3, -3], "xmlResults": true, "debugSaveRFIDSession": true,
            "doCompressOutImages": true, "singleImageProcess": true, "doFlipYAxis": true, "doLex": true,
            "codeConvertRusCodes": true, "returnCroppedBarcode": true,
            "strictBarcodeDigitalSignatureCheck": true, "splitNames": true, "generateNumericCodes": true,
            "selectLongestNames": true, "disableAuthResolutionFilter": true})")};
    EXPECT_EQ(holder.scenario, "Mrz") << "strings end at their first NUL";
    EXPECT_EQ(holder.lexAnalysisDepth, 0);
    EXPECT_EQ(holder.shiftExpiryDate, -2);
    EXPECT_EQ(holder.convertCase, 0);
    EXPECT_EQ(holder.minimalHolderAge, 0);
    EXPECT_EQ(holder.measureSystem, 1);
    EXPECT_EQ(holder.barcodeParserType, 2);
    EXPECT_EQ(holder.dateFormat, "dd/mm");
    EXPECT_EQ(holder.extendedStopList, "");
    EXPECT_FALSE(holder.log);
    EXPECT_TRUE(holder.stopOnMrz);
    EXPECT_FALSE(holder.parseBarcodes);
    EXPECT_TRUE(holder.serializeContainers);
    // A list element of the wrong type is not dropped but becomes 0, so the others keep their
    // positions; -3 meets the same end in the unsigned list below.
    EXPECT_EQ(holder.documentIdList, (std::vector<int>{7, 0}));
    EXPECT_TRUE(holder.fieldTypesFilter.empty());
    EXPECT_EQ(holder.resultTypeOutput, (std::vector<unsigned int>{3, 0}));
    EXPECT_TRUE(holder.xmlResults);
    EXPECT_TRUE(holder.debugSaveRFIDSession);
    EXPECT_TRUE(holder.doCompressOutImages);
    EXPECT_TRUE(holder.singleImageProcess);
    EXPECT_TRUE(holder.doFlipYAxis);
    EXPECT_TRUE(holder.doLex);
    EXPECT_TRUE(holder.codeConvertRusCodes);
    EXPECT_TRUE(holder.returnCroppedBarcode);
    EXPECT_TRUE(holder.strictBarcodeDigitalSignatureCheck);
    EXPECT_TRUE(holder.splitNames);
    EXPECT_TRUE(holder.generateNumericCodes);
    EXPECT_TRUE(holder.selectLongestNames);
    EXPECT_TRUE(holder.disableAuthResolutionFilter);
}

TEST(ProcessParamsHolder, SomeFieldsSurviveTheNextRequest) {
    ProcessParamsHolder holder{request(
        R"({"dateFormat": "yy", "xmlResults": true, "rfid": true, "documentIdList": [1], "scenario": "A",
            "log": true})")};
    // An unusable request still resets some fields: scenario and log go back to their defaults
    // here, while dateFormat, xmlResults, the options and documentIdList stay. Code that reuses a
    // holder must expect these leftovers.
    holder.fromString("{}");
    EXPECT_EQ(holder.dateFormat, "yy");
    EXPECT_TRUE(holder.xmlResults);
    EXPECT_TRUE(holder.options.getOption(eProcessMode::rfid));
    EXPECT_EQ(holder.documentIdList, std::vector<int>{1}) << "an unusable request reads no list";
    EXPECT_EQ(holder.scenario, "Unknown");
    EXPECT_FALSE(holder.log);
    EXPECT_EQ(holder.mode, 0x48u) << "the kept rfid option still widens";

    holder.fromString(request(R"({"mrz": true})"));
    EXPECT_TRUE(holder.documentIdList.empty()) << "a usable request clears the lists";
    EXPECT_EQ(holder.dateFormat, "yy");
}

TEST(ProcessParamsHolder, EmptyScenarioIsLeftOutAndReadsBackAsUnknown) {
    const ProcessParamsHolder holder{request(R"({"scenario": ""})")};
    EXPECT_EQ(holder.scenario, "");
    // Unlike the default Unknown, which is written out, an empty scenario produces no member, and
    // a missing member reads as Unknown; so the empty value does not survive a round trip.
    const std::string text = holder.ToString();
    EXPECT_EQ(text.find("scenario"), std::string::npos) << text;
    EXPECT_EQ(ProcessParamsHolder(text).scenario, "Unknown");
}

TEST(ProcessParamsHolder, WritesEveryMemberInItsPlace) {
    ProcessParamsHolder holder;
    // The mask 0x183FC is 99324 in decimal. The request names in the expected text follow its
    // bits, for example mrz for 0x40 and imageQA for 0x10000. Bit 0x20 is set as well but yields
    // no doctype member; it travels in the processParam number alone.
    holder.mode = 0x183FC;
    holder.scenario = "Mrz";
    // This is above the signed 32-bit range, so the decimal 2180227839 in the expected text also
    // shows that the value is written unsigned.
    holder.processAuth = 0x81F3A2FF;
    holder.doCompressOutImages = true;
    holder.doExtendProcessingMode = false;
    holder.singleImageProcess = true;
    holder.doDetectCan = true;
    holder.doFlipYAxis = true;
    holder.doLex = true;
    holder.lexAnalysisDepth = 2;
    holder.shiftExpiryDate = -1;
    holder.convertCase = 3;
    holder.minimalHolderAge = 18;
    holder.log = true;
    holder.stopOnMrz = true;
    holder.returnCroppedBarcode = true;
    holder.parseBarcodes = false;
    holder.strictBarcodeDigitalSignatureCheck = true;
    holder.serializeContainers = false;
    holder.disableAuthResolutionFilter = true;
    holder.splitNames = true;
    holder.generateNumericCodes = true;
    holder.selectLongestNames = true;
    // One option is set, not several, because the order of option entries is not fixed and this
    // text is compared byte for byte.
    holder.options.setOption(eProcessMode::rfid, true);
    holder.SetDocumentIdList({1, -2});
    holder.SetFieldTypesFilter({25});
    holder.dateFormat = "dd.mm.yyyy";
    holder.extendedStopList = "x";
    holder.measureSystem = 1;
    holder.barcodeParserType = 4;
    holder.codeConvertRusCodes = true;
    holder.checkAuth = false;
    // The holder keeps the fragment with its wrapper, while the writer puts the inner member
    // straight into processParam, without a second config level.
    holder.config = R"({"config":[1,{"a":null}]})";
    holder.authSafeModeSettings = R"({"authSafeModeSettings":{"k":1}})";
    // This field, xmlResults and resultTypeOutput are set but do not occur in the expected text,
    // so the comparison also covers their being left out.
    holder.debugSaveRFIDSession = true;
    holder.xmlResults = true;
    holder.resultTypeOutput = {3};

    const std::string expected =
        R"({"processParam":{"imageQA":true,"images":true,"mrz":true,"ocr":true,"graphics":true,"barcode":true,)"
        R"("detect":true,"locate":true,"authenticity":true,"scenario":"Mrz","processParam":99324,)"
        R"("processAuth":2180227839,"doCompressOutImages":true,"doExtendProcessingMode":false,)"
        R"("singleImageProcess":true,"doDetectCan":true,"doFlipYAxis":true,"doLex":true,"lexAnalysisDepth":2,)"
        R"("shiftExpiryDate":-1,"convertCase":3,"minimalHolderAge":18,"log":true,"stopOnMrz":true,)"
        R"("returnCroppedBarcode":true,"parseBarcodes":false,"strictBarcodeDigitalSignatureCheck":true,)"
        R"("serializeContainers":false,"disableAuthResolutionFilter":true,"splitNames":true,)"
        R"("generateNumericCodes":true,"selectLongestNames":true,"rfid":true,"documentIdList":[1,-2],)"
        R"("fieldTypesFilter":[25],"dateFormat":"dd.mm.yyyy","extendedStopList":"x","measureSystem":1,)"
        R"("barcodeParserType":4,"codeConvertRusCodes":true,"checkAuth":false,"config":[1,{"a":null}],)"
        R"("authSafeModeSettings":{"k":1}}})";
    const std::string text = holder.ToString();
    EXPECT_EQ(text, expected);

    // Read back: everything but the fields the writer leaves out, and processAuth, which is not
    // read while checkAuth is false.
    const ProcessParamsHolder back{text};
    // Holds because doExtendProcessingMode is written as false and read back, and because the bits
    // added by the written names, such as 0x84 for ocr, already lie within 0x183FC.
    EXPECT_EQ(back.mode, holder.mode);
    EXPECT_EQ(back.processAuth, 0u);
    EXPECT_FALSE(back.debugSaveRFIDSession);
    EXPECT_FALSE(back.xmlResults);
    EXPECT_TRUE(back.resultTypeOutput.empty());
    EXPECT_EQ(back.config, holder.config);
    EXPECT_EQ(back.authSafeModeSettings, holder.authSafeModeSettings);
    // With processAuth put back by hand, writing again must give the same text, which covers the
    // written fields in one comparison.
    ProcessParamsHolder expectedBack{text};
    expectedBack.processAuth = holder.processAuth;
    EXPECT_EQ(expectedBack.ToString(), text);
}

TEST(ProcessParamsHolder, RoundTripKeepsTheFields) {
    const std::string original = request(
        R"({"ocr": true, "scenario": "FullProcess", "processAuth": 7, "rfid": true, "checkVDS": false,
            "respectImageQuality": true, "documentIdList": [5, 6], "fieldTypesFilter": [9], "measureSystem": 2,
            "config": [{"x": 1}], "authSafeModeSettings": [], "log": true, "convertCase": 1})");
    const ProcessParamsHolder first{original};
    const std::string text = first.ToString();
    const ProcessParamsHolder second{text};
    // Three options are stored and their order in the text may change, hence the canonical form.
    EXPECT_EQ(canonical(second.ToString()), canonical(text));
    EXPECT_EQ(second.mode, first.mode) << "the widened mode is stable";
    EXPECT_EQ(second.processAuth, 7u);
    EXPECT_EQ(second.scenario, "FullProcess");
    EXPECT_TRUE(second.options.getOption(eProcessMode::rfid));
    EXPECT_TRUE(second.options.hasOption(eProcessMode::checkVDS));
    EXPECT_FALSE(second.options.getOption(eProcessMode::checkVDS));
    EXPECT_TRUE(second.options.getOption(eProcessMode::respectImageQuality));
    EXPECT_EQ(second.documentIdList, (std::vector<int>{5, 6}));
    EXPECT_EQ(second.fieldTypesFilter, std::vector<int>{9});
    EXPECT_EQ(second.config, R"({"config":[{"x":1}]})");
    EXPECT_EQ(second.authSafeModeSettings, R"({"authSafeModeSettings":[]})");
    EXPECT_TRUE(second.log);
    EXPECT_EQ(second.convertCase, 1);
}

TEST(ProcessParamsHolder, RequestNamesWrittenForOneBitAddTheirOtherBits) {
    ProcessParamsHolder holder;
    holder.doExtendProcessingMode = false;
    // 0x80 is one of the two bits of ocr, 0x84, and is enough for the writer to put out that name.
    // The widening is off, otherwise reading back would add further bits and hide the effect.
    holder.SetProcessParam(0x80, false);
    const ProcessParamsHolder back{holder.ToString()};
    EXPECT_EQ(back.mode, 0x84u) << "\"ocr\" read back adds 0x4";
}

TEST(ProcessParamsHolder, FromAJsoncppValue) {
    Json::Value value;
    value["processParam"]["mrz"] = true;
    value["processParam"]["scenario"] = "Mrz";
    value["processParam"]["dateFormat"] = "\xC3\xA9";
    const ProcessParamsHolder holder(value);
    EXPECT_EQ(holder.mode, 0x48u);
    EXPECT_EQ(holder.scenario, "Mrz");
    EXPECT_EQ(holder.dateFormat, "\xC3\xA9") << "escaped non-ASCII text reads back as UTF-8";
    // A null value counts as an unusable request and ends in the widened empty mask.
    EXPECT_EQ(ProcessParamsHolder(Json::Value()).mode, 0x8u);
}

TEST(ProcessParamsHolder, Setters) {
    ProcessParamsHolder holder;
    // SetMode adds or clears bits and applies no widening, so 0x41 stays 0x41 although
    // doExtendProcessingMode is true by default. Clearing 0x1 then leaves 0x40, and clearing that
    // empties the mask.
    holder.SetMode(static_cast<eZAVO_GetImage_Modes>(0x41), true);
    EXPECT_EQ(holder.mode, 0x41u);
    EXPECT_TRUE(holder.NeedProcess());
    holder.SetMode(static_cast<eZAVO_GetImage_Modes>(0x1), false);
    EXPECT_EQ(holder.mode, 0x40u);
    holder.SetMode(static_cast<eZAVO_GetImage_Modes>(0x40), false);
    EXPECT_FALSE(holder.NeedProcess());
    // NeedProcess answers true for doLex even with an empty mask.
    holder.doLex = true;
    EXPECT_TRUE(holder.NeedProcess());
    holder.SetProcessAuth(0x80000000ul);
    EXPECT_EQ(holder.processAuth, 0x80000000u);
}

}  // namespace
