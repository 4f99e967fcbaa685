// The layouts of the graphic, barcode, text-list, verification and authenticity wrappers against
// an independent ctypes mirror (result_wrapper_layout.py) run with Python: sizes and member
// offsets must agree, including the capacities kept behind the library's list records.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "legacy/authenticity_check.h"
#include "legacy/doc_barcode_info.h"
#include "legacy/doc_graphic_info.h"
#include "legacy/ident_result.h"
#include "legacy/recognized_text_doc.h"
#include "legacy/verified_fields.h"
#include "support/tools.h"

namespace {

using Layout = std::map<std::string, size_t>;

// Offset of a member found through an object's address (the packed members may not be bound).
template <class T>
size_t offsetIn(T const& object, void const* member) {
    // Both addresses become char pointers so that the subtraction counts bytes. The member must
    // lie inside the object, because a negative distance would wrap to a huge size_t.
    return static_cast<size_t>(static_cast<char const*>(member) - reinterpret_cast<char const*>(&object));
}

// Builds the C++ half of the comparison: a plain type name maps to its size, and "Type.member"
// maps to a byte offset. The test looks each key up in the script's output, so both sides must
// spell the keys alike.
Layout cxxLayout() {
    Layout l;
    l["CDocGraphicField"] = sizeof(CDocGraphicField);
    // The offset is measured in the T record but filed under the wrapper's name, which is right
    // only while the record sits at the very start of the wrapper.
    l["CDocGraphicField.FieldRect"] = offsetof(TDocGraphicField, FieldRect);
    l["CDocGraphicField.FieldName"] = offsetof(TDocGraphicField, FieldName);
    l["CDocGraphicField.image"] = offsetof(TDocGraphicField, image);
    CDocGraphicInfo graphics;
    l["CDocGraphicInfo"] = sizeof(CDocGraphicInfo);
    // The capacity is private: found as the bytes that follow the record and read the capacity.
    graphics.add();
    graphics.add();
    graphics.add();
    // The scan starts behind the record and moves in steps of four, and the bound keeps the
    // four-byte read inside the object. If several slots hold the value, the last one is kept.
    for (size_t at = sizeof(TDocGraphicsInfo); at + 4 <= sizeof(CDocGraphicInfo); at += 4) {
        int32_t value = 0;
        // The bytes are copied out with memcpy because reading them through a cast pointer would
        // break the aliasing rules.
        std::memcpy(&value, reinterpret_cast<char const*>(&graphics) + at, 4);
        if (value == graphics.capacity()) {
            l["CDocGraphicInfo.capacity"] = at;
        }
    }
    l["CDocBarCodeField"] = sizeof(CDocBarCodeField);
    l["CDocBarCodeField.bcDataModule"] = offsetof(TDocBarCodeField, bcDataModule);
    l["CDocBarCodeField.bcPDF417INFO"] = offsetof(TDocBarCodeField, bcPDF417INFO);
    l["CDocBarCodeField.bcFieldMask"] = offsetof(TDocBarCodeField, bcFieldMask);
    CDocBarCodeInfo barcodes;
    l["CDocBarCodeInfo"] = sizeof(CDocBarCodeInfo);
    for (int i = 0; i < 5; ++i) {
        barcodes.add();
    }
    // This capacity is compared as eight bytes, yet the step stays at four because the value need
    // not lie on an eight-byte boundary. With the size of 24 expected below, the last offset tried
    // is 16.
    for (size_t at = sizeof(TDocBarCodeInfo); at + 8 <= sizeof(CDocBarCodeInfo); at += 4) {
        uint64_t value = 0;
        std::memcpy(&value, reinterpret_cast<char const*>(&barcodes) + at, 8);
        if (value == barcodes.capacity()) {
            l["CDocBarCodeInfo.capacity"] = at;
        }
    }
    CRecognizedTextDoc doc;
    l["CRecognizedTextDoc"] = sizeof(CRecognizedTextDoc);
    // The scan below looks for this literal 7 and does not ask the object for its capacity.
    doc.reserve(7);
    for (size_t at = sizeof(TDocVisualExtendedInfo); at + 4 <= sizeof(CRecognizedTextDoc); at += 4) {
        int32_t value = 0;
        std::memcpy(&value, reinterpret_cast<char const*>(&doc) + at, 4);
        if (value == 7) {
            l["CRecognizedTextDoc.capacity"] = at;
        }
    }
    // From here on the offsets come from live objects through offsetIn. Only the addresses of the
    // members are used, so their values do not matter.
    VerifiedFieldMap map;
    l["VerifiedFieldMap"] = sizeof(VerifiedFieldMap);
    l["VerifiedFieldMap.Field_RFID"] = offsetIn(map, &map.Field_RFID);
    l["VerifiedFieldMap.Matrix"] = offsetIn(map, &map.Matrix);
    SecurityFeatureCheck feature;
    l["SecurityFeatureCheck"] = sizeof(SecurityFeatureCheck);
    l["SecurityFeatureCheck.AreaList"] = offsetIn(feature, &feature.AreaList);
    l["SecurityFeatureCheck.Reserved2"] = offsetIn(feature, &feature.Reserved2);
    CAreaArray areas;
    l["CAreaArray"] = sizeof(CAreaArray);
    l["CAreaArray.Points"] = offsetIn(areas, &areas.Points);
    l["CPointArray"] = sizeof(CPointArray);
    l["AuthenticityCheckList"] = sizeof(AuthenticityCheckList);
    AuthenticityCheckResult check;
    l["AuthenticityCheckResult"] = sizeof(AuthenticityCheckResult);
    l["AuthenticityCheckResult.List"] = offsetIn(check, &check.List);
    CIdentResult ident;
    l["CIdentResult"] = sizeof(CIdentResult);
    l["CIdentResult.EtalonImage"] = offsetIn(ident, &ident.EtalonImage);
    l["CIdentResult.AreaList"] = offsetIn(ident, &ident.AreaList);
    l["CIdentResult.ElementID"] = offsetIn(ident, &ident.ElementID);
    CPhotoIdentResult photo;
    l["CPhotoIdentResult"] = sizeof(CPhotoIdentResult);
    l["CPhotoIdentResult.FieldTypesList"] = offsetIn(photo, &photo.FieldTypesList);
    l["CPhotoIdentResult.Reserved3"] = offsetIn(photo, &photo.Reserved3);
    return l;
}

// Runs the script, reads its output into a second map and compares it with cxxLayout(). The
// comparison goes through the C++ keys, so a name that only the script prints is not compared.
TEST(ResultWrapperLayout, MatchesIndependentCtypesMirror) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed; the independent layout check needs it";
    }
    // The single quotes keep a source path with spaces together as one shell argument.
    const paravon_test::CommandResult run = paravon_test::runTool("/usr/bin/python3 '" PARAVON_SOURCE_DIR
                                                                  "/tests/legacy/result_wrapper_layout.py'");
    ASSERT_TRUE(run.ok) << run.output;
    Layout python;
    std::istringstream in(run.output);
    // The output is read as pairs of a name and a number separated by white space, so line breaks
    // do not matter. Reading ends at the first missing name, and an unreadable number is stored as
    // 0.
    for (std::string key; in >> key;) {
        size_t value = 0;
        in >> value;
        python[key] = value;
    }
    const Layout ours = cxxLayout();
    for (auto const& [key, value] : ours) {
        // This must be an assertion that stops the test, because at() on the next line throws for
        // a key the script did not print.
        ASSERT_EQ(python.count(key), 1u) << key;
        EXPECT_EQ(value, python.at(key)) << key;
    }
    // The literal sizes catch a change made to both the C++ types and the script, which would
    // still agree with each other.
    EXPECT_EQ(python.at("CDocGraphicField"), 292u);
    EXPECT_EQ(python.at("CDocBarCodeField"), 84u);
    EXPECT_EQ(python.at("CDocBarCodeInfo"), 24u);
    EXPECT_EQ(python.at("CRecognizedTextDoc"), 16u);
    EXPECT_EQ(python.at("VerifiedFieldMap"), 48u);
    EXPECT_EQ(python.at("CIdentResult"), 72u);
    EXPECT_EQ(python.at("CPhotoIdentResult"), 76u);
}

}  // namespace
