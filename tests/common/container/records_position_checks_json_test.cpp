// Position, database check, binding, device and status records and the barcode and image lists
// as JSON: corner and quad arrays of odd lengths, integer forms refused for reals, the low bits of
// narrow numbers, texts written always or only when set, the camera identifier's byte order
// (checked against Python's uuid module), the status preset, count reconciliation, round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/container/json/records_barcode_json.h"
#include "common/container/json/records_checks_json.h"
#include "common/container/json/records_position_json.h"
#include "common/container/json/records_text_result_json.h"
#include "common/container/records_barcode.h"
#include "common/container/records_barcode_copy.h"
#include "common/container/records_checks_copy.h"
#include "common/container/records_device_copy.h"
#include "common/container/records_graphics.h"
#include "common/container/records_graphics_copy.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// The three reads show the array rule, the clearing on a non-object, and an exact text that reads
// back to the same bytes. The record has room for four corners whatever the length of the array.
TEST(PositionJson, DocumentCorners) {
    struct Case {
        const char* corners;
        float x[4];
    };
    // Six corners fill four slots and the last two are dropped. Two corners leave slots 2 and 3 at
    // zero, and a plain number in place of the array counts as no corners. In each case the read
    // as a whole still succeeds.
    const Case cases[] = {
        {"[{\"x\":1.0,\"y\":1.0},{\"x\":2.0,\"y\":2.0},{\"x\":3.0,\"y\":3.0},{\"x\":4.0,\"y\":4.0},{\"x\":5."
         "0,"
         "\"y\":5.0},{\"x\":6.0,\"y\":6.0}]",
         {1, 2, 3, 4}},
        {"[{\"x\":1.0,\"y\":1.0},{\"x\":2.0,\"y\":2.0}]", {1, 2, 0, 0}},
        {"[]", {0, 0, 0, 0}},
        {"5", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corners);
        POSITIONDOCUMENT position{};
        position.corners[3].x = 99;  // cleared by the reader
        EXPECT_TRUE(readText(
            std::string("{\"area\":5,\"ugol\":0.5,\"docType\":2,\"corners\":") + c.corners + "}", position));
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(position.corners[i].x, c.x[i]) << i;
        }
        EXPECT_EQ(position.area, 0.0f);  // integer form is not a real
        EXPECT_EQ(position.ugol, 0.5f);
        EXPECT_EQ(position.docType, 2);
    }
    POSITIONDOCUMENT cleared{};
    cleared.area = 3;
    // An array in place of the object is accepted, but the record is still cleared first, so area
    // goes from 3 to 0. The bounds reader in the next test behaves differently.
    EXPECT_TRUE(readText("[1,2]", cleared));
    EXPECT_EQ(cleared.area, 0.0f);

    POSITIONDOCUMENT position{};
    position.corners[0] = {1.5f, 2.5f};
    position.corners[3] = {7.0f, 8.0f};
    position.ugol = 0.25f;
    // The fractions used here are exact in binary, as 1200.5 and 0.25 are, so the short decimal
    // text reads back to the same float bits and the byte comparison below can hold.
    position.area = 1200.5f;
    position.docType = -3;
    position.rezerv2 = 1.0f;
    const std::string text = written(position);
    // The member order of the text is fixed and differs from the order of the assignments above.
    // The two untouched corners are written as zeros, so the array has four entries.
    EXPECT_EQ(text,
              "{\"area\":1200.5,\"docType\":-3,\"ugol\":0.25,\"rezerv2\":1.0,\"corners\":[{\"x\":1.5,\"y\":2."
              "5},{\"x\":"
              "0.0,\"y\":0.0},{\"x\":0.0,\"y\":0.0},{\"x\":7.0,\"y\":8.0}]}");
    POSITIONDOCUMENT back{};
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(std::memcmp(&back, &position, sizeof(position)), 0);
}

TEST(PositionJson, BoundsNarrowNumbersAndGate) {
    TBoundsResult bounds{};
    bounds.PerspectiveTr = 255;
    bounds.Angle = 1.25f;
    bounds.Center = {3, -4};
    bounds.Dpi = 300;
    // None of the other values set here contains the digits 77, so searching the whole text for
    // them is enough to show that this number was left out.
    bounds.PpmOriginal = 77;  // has no member
    const std::string text = written(bounds);
    EXPECT_NE(text.find("\"PerspectiveTr\":255"), std::string::npos);
    EXPECT_EQ(text.find("77"), std::string::npos);
    TBoundsResult back{};
    ASSERT_TRUE(readText(text, back));
    // The texts are compared, not the bytes: PpmOriginal is lost on the way, so back holds 0 where
    // bounds holds 77.
    EXPECT_EQ(written(back), text);
    EXPECT_EQ(back.Center.y, -4);

    TBoundsResult narrow{};
    // 256 is 0x100, whose low byte is 0, and 257 is 0x101, whose low byte is 1. Large numbers wrap
    // instead of being refused or held at 255. Angle is given in integer form and so stays 0.
    ASSERT_TRUE(readText("{\"PerspectiveTr\":256,\"ResultStatus\":257,\"Angle\":2}", narrow));
    EXPECT_EQ(narrow.PerspectiveTr, 0);
    EXPECT_EQ(narrow.ResultStatus, 1);
    EXPECT_EQ(narrow.Angle, 0.0f);

    TBoundsResult kept{};
    kept.Width = 5;
    // An empty object and an array are refused before anything is cleared, so Width keeps its 5. A
    // caller that ignores the false result goes on with its old record.
    EXPECT_FALSE(readText("{}", kept));
    EXPECT_FALSE(readText("[1]", kept));
    EXPECT_EQ(kept.Width, 5);
}

TEST(PositionJson, PortraitCorrector) {
    TFieldPosCorrectorResult result{};
    result.FieldRect = {1, 2, 3, 4};
    result.Side_status = {5, 6, 7, 8};
    for (int i = 0; i < 12; ++i) {
        // The values run from -50 to 60 and differ from each other, so a swapped, dropped or
        // sign-changed entry would show in the byte comparison.
        result.Quad[i] = i * 10 - 50;
    }
    result.Error_status = 4;
    // With all 32 bits set, the value survives the round trip only if neither the writer nor the
    // reader narrows it.
    result.Reserved3 = 0xffffffffu;
    const std::string text = written(result);
    TFieldPosCorrectorResult back{};
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(std::memcmp(&back, &result, sizeof(result)), 0);

    struct Case {
        const char* text;
        bool result;
        int32_t quad0;
        int32_t quad11;
    };
    // Two numbers fill the first two slots, and of fourteen the first twelve are kept, so Quad[11]
    // is 12. A null is the one input here that returns false; a text in place of the array or a
    // whole array as input still counts as read.
    const Case cases[] = {
        {"null", false, 0, 0},
        {"{\"Quad\":[9,8]}", true, 9, 0},
        {"{\"Quad\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14]}", true, 1, 12},
        {"{\"Quad\":\"no\"}", true, 0, 0},
        {"[1]", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case starts from the filled record, where Quad[0] is -50, Quad[11] is 60 and
        // FieldRect.left is 1. The zeros expected below therefore prove that the reader cleared
        // it, also for the refused null.
        TFieldPosCorrectorResult read = result;
        EXPECT_EQ(readText(c.text, read), c.result);
        EXPECT_EQ(read.Quad[0], c.quad0);
        EXPECT_EQ(read.Quad[11], c.quad11);
        EXPECT_EQ(read.FieldRect.left, 0);
    }
}

TEST(ChecksJson, DatabaseCheckTexts) {
    TDatabaseCheck check{};
    check.recordsCount = 3;
    // The two record texts are written as empty strings when their pointers are null, while an
    // unset sqlRequest has no member at all.
    EXPECT_EQ(written(check), "{\"recordsCount\":3,\"recordsJson\":\"\",\"recordsXml\":\"\"}");
    // The record comes from new because the pointer form of Delete at the end of the block is its
    // one release.
    auto* back = new TDatabaseCheck{};
    ASSERT_TRUE(readText(written(check), *back));
    EXPECT_EQ(valueOf(back->sqlRequest), nullptr);
    // A null text does not come back as null: it was written as an empty string, so the reader
    // allocates an empty string for it. Code that tests these two pointers for null sees a
    // difference after a round trip.
    ASSERT_NE(valueOf(back->recordsJson), nullptr);
    EXPECT_STREQ(valueOf(back->recordsJson), "");
    ASSERT_NE(valueOf(back->recordsXml), nullptr);
    EXPECT_EQ(back->recordsCount, 3u);
    common::container::Delete(back);

    char json[] = "[{\"a\":1}]";
    char sql[] = "select 1";
    char xml[] = "<r/>";
    // The three pointers refer to local arrays, so check itself must not go to Delete. The texts
    // that the reader makes for full are separate and are released with it.
    check.recordsJson = json;
    check.sqlRequest = sql;
    check.recordsXml = xml;
    const std::string text = written(check);
    auto* full = new TDatabaseCheck{};
    ASSERT_TRUE(readText(text, *full));
    EXPECT_STREQ(valueOf(full->sqlRequest), "select 1");
    EXPECT_EQ(written(*full), text);
    common::container::Delete(full);
}

TEST(ChecksJson, BindingResultsCountReconciled) {
    struct Case {
        const char* text;
        int32_t layers;
        bool array;
    };
    // The smaller of the count and the array length wins: 5 with one element gives 1, and 1 with
    // two elements gives 1. An empty or missing array turns a count of 3 into 0 and leaves the
    // pointer null, but a negative count such as -2 passes through.
    const Case cases[] = {
        {"{\"nLayers\":2,\"pArrayResults\":[{\"shiftX\":1},{\"shiftX\":2}]}", 2, true},
        {"{\"nLayers\":5,\"pArrayResults\":[{\"shiftX\":1}]}", 1, true},
        {"{\"nLayers\":1,\"pArrayResults\":[{\"shiftX\":1},{\"shiftX\":2}]}", 1, true},
        {"{\"nLayers\":3,\"pArrayResults\":[]}", 0, false},
        {"{\"nLayers\":3}", 0, false},
        {"{\"nLayers\":-2}", -2, false},
        {"7", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TBindingResultsList list{};
        // A preset of 9 matches no expected count, so a reader that left the field alone would
        // fail. The input 7 is no object, yet it returns true and clears the 9 to 0.
        list.nLayers = 9;
        EXPECT_TRUE(readText(c.text, list));
        EXPECT_EQ(list.nLayers, c.layers);
        EXPECT_EQ(valueOf(list.pArrayResults) != nullptr, c.array);
        // The reference form releases what the list holds; the list itself lives on the stack and
        // ends with the loop body.
        common::container::Delete(list);
    }
}

TEST(DeviceJson, CameraIdentifierByteOrder) {
    TQuorvexDeviceProperties device{};
    // The first three parts are stored as numbers and written with their highest digits first, in
    // lower case, so 0xA1B2C3D4 becomes a1b2c3d4. Data4 is written byte by byte in memory order,
    // which gives 0102 and then 030405060708.
    device.CameraGuid.Data1 = 0xA1B2C3D4u;
    device.CameraGuid.Data2 = 0xE5F6;
    device.CameraGuid.Data3 = 0x0718;
    const unsigned char last[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(device.CameraGuid.Data4, last, 8);
    char name[] = "Reader";
    device.Name = name;
    // This is the largest unsigned 64-bit number. Written as a signed value it would become -1,
    // and passing it through a double would lose its last digits.
    device.LabelSerialNumber = 0xFFFFFFFFFFFFFFFFull;
    const std::string text = written(device);
    // uuid.UUID(bytes_le=struct.pack('<IHH8s', 0xA1B2C3D4, 0xE5F6, 0x0718, bytes(range(1, 9))))
    EXPECT_NE(text.find("\"CameraGuid\":\"a1b2c3d4-e5f6-0718-0102-030405060708\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"LabelSerialNumber\":18446744073709551615"), std::string::npos);
    // A null name pointer leaves its member out, and the reader below gives null again, not an
    // empty string.
    EXPECT_EQ(text.find("DirectShowName"), std::string::npos);
    auto* back = new TQuorvexDeviceProperties{};
    ASSERT_TRUE(readText(text, *back));
    const _GUID guid = back->CameraGuid;
    const _GUID expected = device.CameraGuid;
    EXPECT_EQ(std::memcmp(&guid, &expected, sizeof(_GUID)), 0);
    EXPECT_STREQ(valueOf(back->Name), "Reader");
    EXPECT_EQ(valueOf(back->DirectShowName), nullptr);
    EXPECT_EQ(written(*back), text);
    common::container::Delete(back);

    TQuorvexDeviceProperties zero{};
    // An identifier of zeros is not written. The reader sets a missing one to zero, so the stale
    // Data1 of 5 below is removed and the round trip still holds.
    EXPECT_EQ(written(zero).find("CameraGuid"), std::string::npos);
    TQuorvexDeviceProperties zeroBack{};
    zeroBack.CameraGuid.Data1 = 5;
    ASSERT_TRUE(readText(written(zero), zeroBack));
    EXPECT_EQ(zeroBack.CameraGuid.Data1, 0u);
    TQuorvexDeviceProperties braces{};
    // Surrounding braces and upper-case digits are accepted as well. The first eight digits give
    // Data1 as 0x00112233, and the last pair FF ends up in Data4[7].
    ASSERT_TRUE(readText("{\"CameraGuid\":\"{00112233-4455-6677-8899-AABBCCDDEEFF}\"}", braces));
    EXPECT_EQ(braces.CameraGuid.Data1, 0x00112233u);
    EXPECT_EQ(braces.CameraGuid.Data2, 0x4455);
    EXPECT_EQ(braces.CameraGuid.Data4[7], 0xff);
    TQuorvexDeviceProperties shortText{};
    // A text too short for an identifier does not fail the read of the record; the identifier just
    // stays zero.
    ASSERT_TRUE(readText("{\"CameraGuid\":\"0011\"}", shortText));
    EXPECT_EQ(shortText.CameraGuid.Data1, 0u);
}

TEST(DeviceJson, DeviceTypeFlagsAreBooleansOnly) {
    TDeviceType device;
    device.devType = 4;
    device.colorCalibrated = true;
    device.calibrationVersion = 7;
    const std::string text = written(device);
    EXPECT_NE(text.find("\"colorCalibrated\":true,\"calibrationVersion\":7"), std::string::npos) << text;
    TDeviceType back;
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(written(back), text);
    TDeviceType number;
    // The number 1 is not taken as true, so colorCalibrated stays false, while the JSON true next
    // to it is taken. The -1 for devId gives 0 and does not wrap to 4294967295.
    ASSERT_TRUE(readText("{\"colorCalibrated\":1,\"uvBackgroundCompensated\":true,\"devId\":-1}", number));
    EXPECT_FALSE(number.colorCalibrated);
    EXPECT_TRUE(number.uvBackgroundCompensated);
    EXPECT_EQ(number.devId, 0u);
}

TEST(StatusJson, PresetToNotChecked) {
    TStatus status{};
    // These two stale values show that the reader starts afresh: the missing overallStatus becomes
    // 2, while the nested optical details become 0 and do not get the preset of 2.
    status.detailsOptical.overallStatus = 1;
    status.overallStatus = 7;
    ASSERT_TRUE(readText("{\"optical\":1}", status));
    EXPECT_EQ(status.optical, 1);
    EXPECT_EQ(status.overallStatus, 2);
    EXPECT_EQ(status.rfid, 2);
    EXPECT_EQ(status.portrait, 2);
    EXPECT_EQ(status.stopList, 2);
    EXPECT_EQ(status.detailsOptical.overallStatus, 0);
    TStatus negative{};
    // A negative check value is passed over, so rfid keeps the preset 2. Zero is a real value and
    // replaces it.
    ASSERT_TRUE(readText("{\"rfid\":-1,\"portrait\":0}", negative));
    EXPECT_EQ(negative.rfid, 2);
    EXPECT_EQ(negative.portrait, 0);
    TStatus untouched{};
    untouched.optical = 5;
    // The refusal comes before the preset, so optical is still 5 and has not become 2.
    EXPECT_FALSE(readText("{}", untouched));
    EXPECT_EQ(untouched.optical, 5);

    TStatus full{};
    // The five top-level checks are 0 or 1, never the preset 2, so a member lost in writing or
    // reading would come back as 2 and change the second text.
    full.overallStatus = 1;
    full.optical = 0;
    full.rfid = 1;
    full.portrait = 0;
    full.stopList = 1;
    full.detailsOptical.mrz = 1;
    full.detailsRFID.PA = 1;
    const std::string text = written(full);
    TStatus back{};
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(written(back), text);
}

TEST(ListsJson, BarcodeListCounts) {
    struct Case {
        const char* text;
        uint32_t count;
        bool array;
    };
    // Unlike the binding list, a count that differs from a filled array is kept: 2 stays 2 with
    // one element, and a missing count gives 0 although the array is there. An empty array sets
    // the count to 0 with a non-null pointer, and with no array the count 3 stands.
    const Case cases[] = {
        {"{\"nFields\":2,\"pArrayFields\":[{\"bcType_DETECT\":3}]}", 2, true},
        {"{\"pArrayFields\":[{\"bcType_DETECT\":3}]}", 0, true},
        {"{\"nFields\":4294967295,\"pArrayFields\":[]}", 0, true},
        {"{\"nFields\":3}", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDocBarCodeInfo list{};
        ASSERT_TRUE(readText(c.text, list));
        EXPECT_EQ(list.nFields, c.count);
        EXPECT_EQ(valueOf(list.pArrayFields) != nullptr, c.array);
        // The address of a stack record is passed here, so this Delete must release the contents
        // and leave the record itself.
        common::container::Delete(&list);
    }
    TDocBarCodeField fields[2]{};
    fields[0].bcType_DETECT = 5;
    fields[1].bcAngle_DETECT = 1.5;
    TDocBarCodeInfo list{};
    list.nFields = 2;
    // The fields belong to this test's stack, so list is not released; only back, which owns what
    // the reader made, goes to Delete.
    list.pArrayFields = fields;
    const std::string text = written(list);
    TDocBarCodeInfo back{};
    ASSERT_TRUE(readText(text, back));
    EXPECT_EQ(written(back), text);
    common::container::Delete(&back);
    TDocBarCodeInfo none{};
    none.nFields = 2;
    // A count without its array is written as it stands, next to an empty array.
    EXPECT_EQ(written(none), "{\"nFields\":2,\"pArrayFields\":[]}");
}

TEST(ListsJson, ImagesResultListsTakeTheirArrays) {
    auto* result = new TImagesResult{};
    result->fieldCount = 4;
    // Only the source list is in the text. Its count is taken from the array length, 2, while
    // fieldCount keeps the 4 set before, because a missing list leaves its count alone.
    ASSERT_TRUE(readText("{\"availableSourceList\":[{\"containerType\":6},{\"containerType\":1}]}", *result));
    EXPECT_EQ(result->fieldCount, 4u);
    const TImageField* const fields = result->fieldList;
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(result->availableSourceCount, 2u);
    const TImageSource* const sources = result->availableSourceList;
    ASSERT_NE(sources, nullptr);
    // The field pointer is null, so the count goes back to 0 before writing and the two agree
    // again.
    result->fieldCount = 0;
    const std::string text = written(*result);
    EXPECT_NE(text.find("\"fieldList\":[],\"availableSourceList\":[{"), std::string::npos) << text;
    auto* back = new TImagesResult{};
    ASSERT_TRUE(readText(text, *back));
    EXPECT_EQ(written(*back), text);
    common::container::Delete(back);
    common::container::Delete(result);

    TImagesResult empty{};
    empty.fieldCount = 3;
    // An empty array that is present does set the count, here from 3 to 0; a missing one leaves
    // it, as shown above.
    ASSERT_TRUE(readText("{\"fieldList\":[]}", empty));
    EXPECT_EQ(empty.fieldCount, 0u);
    EXPECT_FALSE(readText("{}", empty));
}

}  // namespace
