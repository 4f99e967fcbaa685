// Authenticity check results and image-quality checks as JSON: the element record of every check
// type, element slots held to Count and to the JSON array, the result word and its halves, area
// lists by record, fibre arrays and photo field types held to their arrays, the security texts'
// 255-byte capacity, enumerations from the low 32 bits, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "common/container/json/images/records_authenticity_json.h"
#include "common/container/json/json_arrays.h"
#include "common/container/raw_image.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_authenticity_copy.h"
#include "common/container/records_checks.h"
#include "common/container/records_checks_copy.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;
using common::container::AuthenticityElement;
using common::container::authenticityElementOf;

// A check result that releases its elements (and their slots) with the container model.
struct CheckOwner {
    // The release runs in the destructor, so it also happens when an ASSERT leaves a test early.
    // Elements and the slot array must be heap blocks that match the result's Type. Keep one owner
    // for each result, because a copied owner would hold the same pointers.
    TAuthenticityCheckResult result{};
    ~CheckOwner() { common::container::Delete(&result); }
};

// The member that only the element record of each kind carries.
const char* distinctMember(AuthenticityElement kind) {
    // The switch has no default label, so a compiler with switch warnings enabled can point out a
    // kind added later. The opaque kind has no record and gives an empty name, which the caller
    // does not look up.
    switch (kind) {
        case AuthenticityElement::securityFeature:
            return "Visibility";
        case AuthenticityElement::ident:
            return "PercentValue";
        case AuthenticityElement::fibers:
            return "ExpectedCount";
        case AuthenticityElement::ocrSecurityText:
            return "EtalonLightType";
        case AuthenticityElement::photoIdent:
            return "Step";
        case AuthenticityElement::opaque:
            break;
    }
    return "";
}

// A new element of the kind with its distinct member set to `mark`.
void* newElement(AuthenticityElement kind, uint32_t mark) {
    // The parentheses zero the record, so the mark is the one member with content. The kind
    // decides the type behind the void pointer, and markOf and the release must use the same kind
    // to get it back. An opaque kind gives null, which a slot can hold.
    switch (kind) {
        case AuthenticityElement::securityFeature: {
            auto* element = new TSecurityFeatureCheck();
            element->Visibility = mark;
            return element;
        }
        case AuthenticityElement::ident: {
            auto* element = new TIdentResult();
            element->PercentValue = mark;
            return element;
        }
        case AuthenticityElement::fibers: {
            auto* element = new TFibersType();
            element->ExpectedCount = mark;
            return element;
        }
        case AuthenticityElement::ocrSecurityText: {
            auto* element = new TOCRSecurityTextResult();
            element->EtalonLightType = mark;
            return element;
        }
        case AuthenticityElement::photoIdent: {
            auto* element = new TPhotoIdentResult();
            element->Step = static_cast<int32_t>(mark);
            return element;
        }
        case AuthenticityElement::opaque:
            break;
    }
    return nullptr;
}

// The cast follows the kind, so an element read as the wrong record would be unlikely to give back
// the mark. Zero for the opaque kind cannot be confused with the mark 7 that the test uses.
uint32_t markOf(AuthenticityElement kind, const void* element) {
    switch (kind) {
        case AuthenticityElement::securityFeature:
            return static_cast<const TSecurityFeatureCheck*>(element)->Visibility;
        case AuthenticityElement::ident:
            return static_cast<const TIdentResult*>(element)->PercentValue;
        case AuthenticityElement::fibers:
            return static_cast<const TFibersType*>(element)->ExpectedCount;
        case AuthenticityElement::ocrSecurityText:
            return static_cast<const TOCRSecurityTextResult*>(element)->EtalonLightType;
        case AuthenticityElement::photoIdent:
            return static_cast<uint32_t>(static_cast<const TPhotoIdentResult*>(element)->Step);
        case AuthenticityElement::opaque:
            break;
    }
    return 0;
}

TEST(AuthenticityJson, ElementRecordOfEveryCheckType) {
    struct Case {
        // The type is unsigned here so that 2147483648 can be written without narrowing. The cast
        // below turns it into -2147483648, the value the record and the JSON carry.
        uint32_t type;
        const char* name;
        AuthenticityElement kind;
    };
    // The rows are single bits except the last. Type 3 is 1 and 2 together, both security features
    // on their own, yet it has no element record: the lookup takes the value as a whole and does
    // not test bits.
    const Case cases[] = {
        {1, "UV_Luminescence", AuthenticityElement::securityFeature},
        {2, "IR_B900", AuthenticityElement::securityFeature},
        {8, "Axial_Protection", AuthenticityElement::securityFeature},
        {512, "Photo_Embed_Type", AuthenticityElement::securityFeature},
        {4096, "Holograms", AuthenticityElement::securityFeature},
        {8192, "Photo_Area", AuthenticityElement::securityFeature},
        {65536, "BarcodeFormatCheck", AuthenticityElement::securityFeature},
        {4194304, "OCR", AuthenticityElement::securityFeature},
        {8388608, "MRZ", AuthenticityElement::securityFeature},
        {2147483648u, "Status_Only", AuthenticityElement::securityFeature},
        {4, "Image_Pattern", AuthenticityElement::ident},
        {32, "IR_Visibility", AuthenticityElement::ident},
        {1024, "OVI", AuthenticityElement::ident},
        {2048, "IR_Luminescence", AuthenticityElement::ident},
        {32768, "Portrait_Comparison", AuthenticityElement::ident},
        {131072, "Kinegram", AuthenticityElement::ident},
        {262144, "Letter_Screen", AuthenticityElement::ident},
        {524288, "Holograms_Detection", AuthenticityElement::ident},
        {1048576, "Fingerprint_Comparison", AuthenticityElement::ident},
        {2097152, "Liveness", AuthenticityElement::ident},
        {16, "UV_Fibers", AuthenticityElement::fibers},
        {16384, "UV_Background", AuthenticityElement::fibers},
        {64, "OCRSecurityText", AuthenticityElement::ocrSecurityText},
        {16777216, "Encrypted_IPI", AuthenticityElement::ocrSecurityText},
        {128, "IPI", AuthenticityElement::photoIdent},
        {256, "IR_Photo", AuthenticityElement::photoIdent},
        {3, "no element record", AuthenticityElement::opaque},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto type = static_cast<int32_t>(c.type);
        EXPECT_EQ(authenticityElementOf(type), c.kind);
        TAuthenticityCheckResult check{type, 1, 1, nullptr};
        // The slot array is on the stack and check merely borrows it, so check itself must not be
        // released. The element is freed at the end of the loop through another result.
        void* slots[1] = {newElement(c.kind, 7)};
        check.List = slots;
        rapidjson::Document document = parse(written(check));
        EXPECT_EQ(document["Type"].GetInt(), type) << "signed, so 2147483648 is -2147483648";
        const rapidjson::Value& list = document["List"];
        if (c.kind == AuthenticityElement::opaque) {
            EXPECT_EQ(list.Size(), 0u);
        } else {
            // The writer adds the check's type to the element as its last member, after the
            // record's own members. The distinct member shows that the right record was written.
            ASSERT_EQ(list.Size(), 1u);
            const rapidjson::Value& element = list[0];
            EXPECT_TRUE(element.HasMember(distinctMember(c.kind)));
            const auto last = element.MemberEnd() - 1;
            EXPECT_STREQ(last->name.GetString(), "Type");
            EXPECT_EQ(last->value.GetInt(), type);
        }
        if (c.kind == AuthenticityElement::opaque) {
            // Without a record to write, the element is fed back by hand to show it is not read.
            document["List"].PushBack(rapidjson::Value(rapidjson::kObjectType).Move(),
                                      document.GetAllocator());
            document["List"][0].AddMember("Visibility", 7, document.GetAllocator());
        }
        CheckOwner back;
        // The reader reports false for a type without an element record, but it still fills in
        // Type and Count and allocates the slots. The caller therefore has something to release in
        // both cases.
        EXPECT_EQ(FromJson(document, back.result), c.kind != AuthenticityElement::opaque);
        EXPECT_EQ(back.result.Type, type);
        ASSERT_EQ(back.result.Count, 1);
        void** const read = back.result.List;
        ASSERT_NE(read, nullptr);
        if (c.kind == AuthenticityElement::opaque) {
            EXPECT_EQ(read[0], nullptr);
        } else {
            ASSERT_NE(read[0], nullptr);
            EXPECT_EQ(markOf(c.kind, read[0]), 7u);
        }
        if (c.type == 2048) {
            // The container model's release treats this type's elements as opaque, so they are
            // freed here (empty identification records own nothing).
            delete static_cast<TIdentResult*>(read[0]);
            // Clearing the slot keeps the owner from holding a pointer to freed memory when its
            // destructor runs at the end of this iteration.
            read[0] = nullptr;
            delete static_cast<TIdentResult*>(slots[0]);
        } else {
            // Delete frees the slot array along with the element, so the element moves into a heap
            // array first; the stack array above could not be passed. For the opaque kind the slot
            // is null and the array alone is freed.
            TAuthenticityCheckResult original{type, 1, 1, new void* [1] { slots[0] }};
            common::container::Delete(&original);
        }
    }
}

// The null in the middle is left out of the JSON list, so List has two entries while Count still
// says 3. A reader fills slots from the front, which means that the position of the gap does not
// survive a trip through JSON.
TEST(AuthenticityJson, NullEntriesAreSkippedAndEveryElementCarriesTheType) {
    CheckOwner check;
    check.result = {16, 1, 3, new void* [3] { new TFibersType(), nullptr, new TFibersType() }};
    rapidjson::Document document = parse(written(check.result));
    ASSERT_EQ(document["List"].Size(), 2u);
    for (const rapidjson::Value& element : document["List"].GetArray()) {
        EXPECT_EQ((element.MemberEnd() - 1)->value.GetInt(), 16);
        EXPECT_STREQ((element.MemberEnd() - 1)->name.GetString(), "Type");
    }
    EXPECT_EQ(document["Count"].GetInt(), 3);
}

// Count 2 with a null List is written as an empty list. Reading it back returns false because type
// 3 has no element record, yet two null slots are allocated to match Count.
TEST(AuthenticityJson, TypeWithoutElementRecordReadsNullSlots) {
    TAuthenticityCheckResult check{3, 0, 2, nullptr};
    const std::string text = written(check);
    EXPECT_EQ(text, R"({"Type":3,"Result":0,"Count":2,"List":[]})");
    rapidjson::Document document = parse(text);
    CheckOwner back;
    EXPECT_FALSE(FromJson(document, back.result));
    ASSERT_EQ(back.result.Count, 2);
    void** const list = back.result.List;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1], nullptr);
}

TEST(AuthenticityJson, SlotsHeldToCountAndToTheArray) {
    const std::string three = R"([{"Visibility":1},{"Visibility":1},{"Visibility":1}])";
    struct Case {
        const char* name;
        std::string json;
        bool result;
        int32_t count;
        // The number of leading slots that must hold an element; the slots from there up to count
        // must be null.
        int filled;
    };
    // Count decides the number of slots and the JSON list how many are filled. A Count of 5 with
    // three elements stays 5 and leaves two slots null, but 2000000000 is cut to the three
    // elements present, or to 0 without a list. A negative or missing Count gives 0 and drops the
    // elements. The return value is false in just those rows that have no list.
    const Case cases[] = {
        {"more elements than Count", R"({"Type":1,"Count":2,"List":)" + three + "}", true, 2, 2},
        {"fewer elements than Count", R"({"Type":1,"Count":5,"List":)" + three + "}", true, 5, 3},
        {"empty list", R"({"Type":1,"Count":2,"List":[]})", true, 2, 0},
        {"no list", R"({"Type":1,"Count":2})", false, 2, 0},
        {"Count far beyond the list", R"({"Type":1,"Count":2000000000,"List":)" + three + "}", true, 3, 3},
        {"Count far beyond a missing list", R"({"Type":1,"Count":2000000000})", false, 0, 0},
        {"negative Count", R"({"Type":1,"Count":-4,"List":)" + three + "}", true, 0, 0},
        {"no Count", R"({"Type":1,"List":)" + three + "}", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        CheckOwner back;
        // None of the rows gives a Result, so a 9 that is still there afterwards would mean the
        // reader had not reset the record.
        back.result.Result = 9;
        EXPECT_EQ(FromJson(document, back.result), c.result);
        EXPECT_EQ(back.result.Result, 0) << "the record is cleared first";
        ASSERT_EQ(back.result.Count, c.count);
        void** const list = back.result.List;
        // The slot array must exist even for count 0, so a null pointer is not how an empty result
        // is recognised.
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < c.count; ++i) {
            if (i < c.filled) {
                ASSERT_NE(list[i], nullptr) << i;
                EXPECT_EQ(static_cast<TSecurityFeatureCheck*>(list[i])->Visibility, 1u);
            } else {
                EXPECT_EQ(list[i], nullptr) << i;
            }
        }
    }
}

// ElementResult is the low half of the Result word and ElementDiagnose the high half. With 1 and 5
// the word is 5 * 65536 + 1 = 327681, and the writer puts out the word as well as both halves.
TEST(AuthenticityJson, ResultWordAndItsHalves) {
    TSecurityFeatureCheck check{};
    check.ElementResult = 1;
    check.ElementDiagnose = 5;
    rapidjson::Document written1 = parse(written(check));
    EXPECT_EQ(written1["Result"].GetInt(), 327681);
    EXPECT_EQ(written1["ElementResult"].GetUint(), 1u);
    EXPECT_EQ(written1["ElementDiagnose"].GetUint(), 5u);

    struct Case {
        const char* name;
        const char* json;
        uint32_t word;
    };
    // The halves are applied on top of the word. A high half of 2 alone gives 2 * 65536 = 131072.
    // The word 327681 with a low half of 9 keeps its high half 5 and becomes 5 * 65536 + 9 =
    // 327689. A word of -1 sets all 32 bits.
    const Case cases[] = {
        {"high half only", R"({"ElementDiagnose":2})", 131072},
        {"word then low half", R"({"Result":327681,"ElementResult":9})", 327689},
        {"negative word", R"({"Result":-1})", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TSecurityFeatureCheck security{};
        ASSERT_TRUE(FromJson(document, security));
        EXPECT_EQ(security.Result, c.word);
    }

    // With the high half at 65535 the word is 65535 * 65536 + 1 = 4294901761, which is -65535 as a
    // signed 32-bit number. The JSON has this negative word and both halves, and reading must
    // arrive at the original bits.
    TPhotoIdentResult photo{};
    photo.ElementResult = 1;
    photo.ElementDiagnose = 65535;
    const std::string text = written(photo);
    rapidjson::Document document = parse(text);
    EXPECT_EQ(document["Result"].GetInt(), -65535);
    TPhotoIdentResult back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.Result, photo.Result) << "restored through the halves";
    common::container::Delete(&back);

    // The identification reader does not take a negative word. It keeps the 4 that was set before
    // and still returns true, so a member it cannot read is no failure of the whole record.
    rapidjson::Document unsignedWord = parse(R"({"Result":-1})");
    TIdentResult ident{};
    ident.Result = 4;
    ASSERT_TRUE(FromJson(unsignedWord, ident));
    EXPECT_EQ(ident.Result, 4u) << "an identification word is unsigned";
}

TEST(AuthenticityJson, AreaListsByRecord) {
    struct Case {
        const char* name;
        const char* member;  // the JSON text of the area member, or null for none
        bool security;       // a new area list in each record
        bool ident;
        bool quality;
    };
    // The readers differ on a value that is not an object. The number 5 gives no area list in a
    // security feature, but a new one in the identification and quality records. An empty object
    // is enough for a list in all three, while null and a missing member leave the pointer null.
    const Case cases[] = {
        {"object", R"({"Count":1,"List":[{"left":1}]})", true, true, true},
        {"empty object", "{}", true, true, true},
        {"number", "5", false, true, true},
        {"null", "null", false, false, false},
        {"missing", nullptr, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string areas = c.member == nullptr ? "" : std::string(",\"AreaList\":") + c.member;
        // Reserved2 is there so that the object has a member in the row without an area list,
        // because the readers refuse an empty object. The probability member does the same for the
        // quality check below.
        rapidjson::Document document = parse(std::string(R"({"Reserved2":1)") + areas + "}");
        TSecurityFeatureCheck security{};
        ASSERT_TRUE(FromJson(document, security));
        TAreaArray* const securityAreas = security.AreaList;
        EXPECT_EQ(securityAreas != nullptr, c.security);
        TIdentResult ident{};
        ASSERT_TRUE(FromJson(document, ident));
        TAreaArray* const identAreas = ident.AreaList;
        EXPECT_EQ(identAreas != nullptr, c.ident);
        const std::string qualityAreas = c.member == nullptr ? "" : std::string(",\"areas\":") + c.member;
        rapidjson::Document qualityDocument = parse(std::string(R"({"probability":1)") + qualityAreas + "}");
        // The quality check is created on the heap because its Delete frees the record as well.
        // The other two records are on the stack and are just emptied.
        auto* quality = new TImageQualityCheck{};
        quality->areas = new TAreaArray();  // dropped by the reader, freed here
        TAreaArray* const before = quality->areas;
        ASSERT_TRUE(FromJson(qualityDocument, *quality));
        TAreaArray* const qualityAreasRead = quality->areas;
        EXPECT_EQ(qualityAreasRead != nullptr, c.quality);
        // The old area list is still allocated while the reader runs, so a new list cannot get the
        // same address, and a different pointer proves that it was replaced.
        EXPECT_NE(qualityAreasRead, before);
        delete before;
        // Content is checked for the one row that gives a rectangle. The security record serves
        // for this, as its list is known to be required in that row.
        if (c.member != nullptr && std::string(c.member).find("left") != std::string::npos) {
            ASSERT_EQ(securityAreas->Count, 1);
            const tagRECT* const rects = securityAreas->List;
            EXPECT_EQ(rects[0].left, 1);
        }
        common::container::Delete(&security);
        common::container::Delete(&ident);
        common::container::Delete(quality);
    }
}

TEST(AuthenticityJson, FibreArraysHeldToRectCount) {
    // The arrays in this first part are on the stack, so the record is not passed to Delete. Width
    // and Area stay null and are missing from the expected text, which shows that an absent array
    // is left out instead of being written as empty. RectCount appears again as LightValue, and
    // ExpectedCount as LightDisp.
    TFibersType fibers{};
    fibers.RectCount = 2;
    tagRECT rects[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    uint32_t lengths[2] = {10, 20};
    fibers.RectArray = rects;
    fibers.Length = lengths;
    fibers.ColorValues[0] = 255;
    fibers.ExpectedCount = 4;
    EXPECT_EQ(
        written(fibers),
        R"({"ErrorCode":0,"ElementResult":0,"ElementDiagnose":0,"RectCount":2,"LightValue":2,)"
        R"("RectArray":[{"bottom":4,"left":1,"right":3,"top":2},{"bottom":8,"left":5,"right":7,"top":6}],)"
        R"("Length":[10,20],"ColorValues":[255,0,0],"ExpectedCount":4,"LightDisp":4})");

    struct Case {
        const char* name;
        const char* json;
        uint32_t count;
        bool rects;
        bool width;
        uint32_t widths[2];
    };
    // Arrays are sized by the count and not by their JSON length: with count 2, [5,6,7] loses its
    // last value and [5] is filled up with 0. Values that are not unsigned numbers also leave 0.
    // LightValue 2 overrides RectCount 5. A count of 4000000000 is cut to 2, the length of the
    // longest array given, but is kept as it is when there are no arrays to allocate.
    const Case cases[] = {
        {"longer width", R"({"RectCount":2,"Width":[5,6,7]})", 2, false, true, {5, 6}},
        {"shorter width", R"({"RectCount":2,"Width":[5]})", 2, false, true, {5, 0}},
        {"width not an array", R"({"RectCount":2,"Width":"x"})", 2, false, false, {0, 0}},
        {"non-numbers leave 0", R"({"RectCount":2,"Width":[-1,"6"]})", 2, false, true, {0, 0}},
        {"LightValue after RectCount",
         R"({"RectCount":5,"LightValue":2,"Width":[5,6]})",
         2,
         false,
         true,
         {5, 6}},
        {"no rectangles for count 0", R"({"RectCount":0,"RectArray":[{"left":1}]})", 0, false, false, {0, 0}},
        {"rectangles", R"({"RectCount":2,"RectArray":[{"left":1}]})", 2, true, false, {0, 0}},
        {"count far beyond the arrays",
         R"({"RectCount":4000000000,"RectArray":[{"left":1}],"Width":[5,6]})",
         2,
         true,
         true,
         {5, 6}},
        {"count without arrays kept", R"({"RectCount":4000000000})", 4000000000u, false, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TFibersType back{};
        ASSERT_TRUE(FromJson(document, back));
        EXPECT_EQ(back.RectCount, c.count);
        const tagRECT* const readRects = back.RectArray;
        const uint32_t* const width = back.Width;
        EXPECT_EQ(readRects != nullptr, c.rects);
        // The stop matters because the values are read below. Reading two of them is in bounds, as
        // the rows that expect a width array all end with count 2.
        ASSERT_EQ(width != nullptr, c.width);
        if (width != nullptr) {
            EXPECT_EQ(width[0], c.widths[0]);
            EXPECT_EQ(width[1], c.widths[1]);
        }
        common::container::Delete(&back);
    }

    struct ColorCase {
        const char* json;
        uint8_t colors[3];
    };
    // The colours start at 9 to show which bytes the reader touches. In an array, missing entries
    // keep the 9 and so does the -1, while 300 is reduced to its low byte, 300 - 256 = 44, and a
    // fourth value is ignored. If ColorValues is not an array or is missing, all three bytes
    // become 0.
    const ColorCase colorCases[] = {{R"({"ColorValues":[1,2]})", {1, 2, 9}},
                                    {R"({"ColorValues":[300,-1,3,4]})", {44, 9, 3}},
                                    {R"({"ColorValues":7})", {0, 0, 0}},
                                    {R"({"ExpectedCount":1})", {0, 0, 0}}};
    for (const ColorCase& c : colorCases) {
        SCOPED_TRACE(c.json);
        rapidjson::Document document = parse(c.json);
        TFibersType back{};
        std::memset(back.ColorValues, 9, sizeof(back.ColorValues));
        ASSERT_TRUE(FromJson(document, back));
        EXPECT_EQ(std::memcmp(back.ColorValues, c.colors, 3), 0);
    }
}

TEST(AuthenticityJson, PhotoFieldTypesHeldToTheirCount) {
    struct Case {
        const char* name;
        const char* json;
        uint32_t count;
        bool allocated;
        int32_t first;
        int32_t second;
    };
    // The count limits the list as with the fibre arrays: extra values are dropped, missing ones
    // are 0, and 3000000000 is cut to the two values present. A value that is not a list leaves
    // the count at 2 and the pointer null. Values are read as unsigned and stored by their bits,
    // so 4294967295 becomes -1, whereas a literal -1 is not taken and leaves 0.
    const Case cases[] = {
        {"longer list", R"({"FieldTypesCount":2,"FieldTypesList":[5,6,7]})", 2, true, 5, 6},
        {"shorter list", R"({"FieldTypesCount":2,"FieldTypesList":[5]})", 2, true, 5, 0},
        {"not a list", R"({"FieldTypesCount":2,"FieldTypesList":{}})", 2, false, 0, 0},
        {"count far beyond the list", R"({"FieldTypesCount":3000000000,"FieldTypesList":[5,6]})", 2, true, 5,
         6},
        {"unsigned values", R"({"FieldTypesCount":2,"FieldTypesList":[4294967295,-1]})", 2, true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TPhotoIdentResult back{};
        ASSERT_TRUE(FromJson(document, back));
        EXPECT_EQ(back.FieldTypesCount, c.count);
        const int32_t* const list = back.FieldTypesList;
        ASSERT_EQ(list != nullptr, c.allocated);
        if (list != nullptr) {
            EXPECT_EQ(list[0], c.first);
            EXPECT_EQ(list[1], c.second);
        }
        common::container::Delete(&back);
    }
}

TEST(AuthenticityJson, SecurityTextsFitWithTheirTerminator) {
    struct Case {
        const char* name;
        std::string text;
        std::string stored;
    };
    // A text of 255 bytes leaves room for the terminator and is kept. With 256 bytes there is none
    // left, and the reader stores an empty text instead of a shortened one.
    const Case cases[] = {
        {"255 bytes", std::string(255, 'A'), std::string(255, 'A')},
        {"256 bytes", std::string(256, 'A'), ""},
        {"empty", "", ""},
        {"short", "P<UTO", "P<UTO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOCRSecurityTextResult result{};
        result.Reserved2 = 3;
        // The copy is limited to the array size. The 256-byte row fills the array without a
        // terminator, so the writer must stop at the end of the array instead of searching on for
        // a zero.
        std::memcpy(result.SecurityTextResultOCR, c.text.data(), std::min<size_t>(c.text.size(), 256));
        const std::string text = written(result);
        rapidjson::Document document = parse(text);
        EXPECT_EQ(document["SecurityTextResultOCR"].GetStringLength(), std::min<size_t>(c.text.size(), 256))
            << "never more than the array's 256 bytes";
        TOCRSecurityTextResult back{};
        // The target is filled with a non-zero pattern, so a byte that the reader leaves alone
        // cannot pass for a zero it wrote.
        std::memset(&back, 0x5A, sizeof(back));
        ASSERT_TRUE(FromJson(document, back));
        // strnlen keeps this within the array even if the reader had left no terminator. The loop
        // below then demands zeros from the end of the text to the end of the array, and Reserved2
        // confirms that a member besides the text was read correctly.
        EXPECT_EQ(std::string(back.SecurityTextResultOCR, strnlen(back.SecurityTextResultOCR, 256)),
                  c.stored);
        for (size_t i = c.stored.size(); i < 256; ++i) {
            ASSERT_EQ(back.SecurityTextResultOCR[i], '\0') << i;
        }
        EXPECT_EQ(back.Reserved2, 3u);
    }
    // One given member is enough for the reader to accept the object, and it must then reset the
    // entire record. This differs from the identification reader, which keeps the earlier Result
    // word when it cannot read the new one.
    rapidjson::Document sparse = parse(R"({"LightType":6})");
    TOCRSecurityTextResult back{};
    std::memset(&back, 0x5A, sizeof(back));
    ASSERT_TRUE(FromJson(sparse, back));
    TOCRSecurityTextResult expected{};
    expected.LightType = 6;
    EXPECT_EQ(std::memcmp(&back, &expected, sizeof(back)), 0) << "every member not given reads as zero";
}

TEST(AuthenticityJson, ImageQualityCheck) {
    TImageQualityCheck check{};
    check.type = 2;
    check.result = 1;
    // All 32 bits set come out as -1, since the writer treats featureType as signed. The null area
    // list is left out of the text.
    check.featureType = 0xFFFFFFFFu;
    check.mean = 0.5f;
    check.std_dev = 2.0f;
    check.probability = -1;
    EXPECT_EQ(written(check),
              R"({"type":2,"result":1,"featureType":-1,"probability":-1,"mean":0.5,"std_dev":2.0})");
    rapidjson::Document document;
    // The pointer form turns a null pointer into a JSON null, and for a real record it must
    // produce the same text as the reference form.
    EXPECT_TRUE(ToJson(static_cast<const TImageQualityCheck*>(nullptr), document.GetAllocator()).IsNull());
    EXPECT_EQ(compact(ToJson(&check, document.GetAllocator())), written(check));

    struct Case {
        const char* name;
        const char* json;
        uint32_t type;
        float mean;
    };
    // A negative type is not read and leaves the preset 7. In the same row the integer 1 is not
    // accepted for mean, which keeps 9, while 1.0 in the next row is. The type 4294967297 is 2^32
    // + 1, so its low 32 bits give 1. The fractions used have exact binary forms, so plain
    // equality works.
    const Case cases[] = {
        {"negative type", R"({"type":-1,"mean":1})", 7, 9.0f},
        {"low 32 bits", R"({"type":4294967297,"mean":1.0})", 1, 1.0f},
        {"fraction", R"({"type":3,"mean":0.25})", 3, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document input = parse(c.json);
        TImageQualityCheck back{};
        // Both presets differ from the values in the JSON, which makes a skipped member
        // distinguishable from one that was read.
        back.type = 7;
        back.mean = 9.0f;
        ASSERT_TRUE(FromJson(input, back));
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(back.mean, c.mean);
    }
}

TEST(AuthenticityJson, QualityChecksIntoSlots) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        int filled;
    };
    // The number of slots is a hard limit: of four checks the first three are taken, and the call
    // still succeeds. With one check the other two slots stay null. A missing list is the case
    // that returns false, and it leaves all slots null.
    const Case cases[] = {
        {"more checks than slots",
         R"({"List":[{"probability":1},{"probability":1},{"probability":1},{"probability":1}]})", true, 3},
        {"fewer checks than slots", R"({"List":[{"probability":1}]})", true, 1},
        {"no list", R"({"Count":1})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TImageQualityCheck* slots[3] = {};
        EXPECT_EQ(PtrArrayFromJson<TImageQualityCheck>(document, slots, 3, "List"), c.result);
        for (int i = 0; i < 3; ++i) {
            if (i < c.filled) {
                ASSERT_NE(slots[i], nullptr) << i;
                EXPECT_EQ(slots[i]->probability, 1);
            } else {
                EXPECT_EQ(slots[i], nullptr) << i;
            }
            // The filled slots own heap records that this call frees. It is also made for the
            // empty slots, so it relies on Delete accepting null.
            common::container::Delete(slots[i]);
        }
    }
    rapidjson::Document document = parse(R"({"List":[{"Visibility":4}]})");
    TSecurityFeatureCheck* security[1] = {};
    ASSERT_TRUE(PtrArrayFromJson<TSecurityFeatureCheck>(document, security, 1, "List"));
    ASSERT_NE(security[0], nullptr);
    EXPECT_EQ(security[0]->Visibility, 4u);
    // The element was read without an area list and owns no blocks, so a plain delete is
    // sufficient.
    delete security[0];
}

TEST(AuthenticityJson, ReadersRefuseWhatIsNoFilledObject) {
    // The inputs are an empty object, arrays, a number, a string and null. The array around a
    // filled object is refused as well, so a reader does not look inside for something usable.
    for (const char* json : {"{}", "[]", "[{\"Result\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        TSecurityFeatureCheck security{};
        security.Reserved2 = 5;
        EXPECT_FALSE(FromJson(document, security));
        TIdentResult ident{};
        ident.PercentValue = 5;
        EXPECT_FALSE(FromJson(document, ident));
        TFibersType fibers{};
        fibers.ExpectedCount = 5;
        EXPECT_FALSE(FromJson(document, fibers));
        TPhotoIdentResult photo{};
        photo.Step = 5;
        EXPECT_FALSE(FromJson(document, photo));
        TOCRSecurityTextResult text{};
        text.Reserved1 = 5;
        EXPECT_FALSE(FromJson(document, text));
        // The type 5 is the marker here. The reader for this record normally clears it before
        // reading, so the marker shows that a refusal comes before the clearing.
        TAuthenticityCheckResult check{5, 5, 0, nullptr};
        EXPECT_FALSE(FromJson(document, check));
        TImageQualityCheck quality{};
        quality.probability = 5;
        EXPECT_FALSE(FromJson(document, quality));
        // Seven records each hold a 5 in one member, and 7 * 5 = 35 is reached when all of them
        // are unchanged. A single cleared member would lower the sum to 30.
        EXPECT_EQ(security.Reserved2 + ident.PercentValue + fibers.ExpectedCount +
                      static_cast<uint32_t>(photo.Step) + text.Reserved1 + static_cast<uint32_t>(check.Type) +
                      static_cast<uint32_t>(quality.probability),
                  35u);
    }
}

// Populated elements of every kind, without images (those are lossy JPEG files).
TAuthenticityCheckResult populatedCheck(int32_t type) {
    // The slots start out null, so a type without an element record gives two empty slots. The
    // caller takes over the slot array and the elements; in the round-trip test a CheckOwner does
    // this.
    TAuthenticityCheckResult check{type, 1, 2, new void*[2]()};
    const AuthenticityElement kind = authenticityElementOf(type);
    for (int i = 0; i < 2; ++i) {
        switch (kind) {
            case AuthenticityElement::securityFeature: {
                auto* e = new TSecurityFeatureCheck{};
                e->ElementResult = 1;
                // The diagnose value is 3 in the first element and 4 in the second, so a round
                // trip that repeated or exchanged elements would change the text.
                e->ElementDiagnose = static_cast<uint16_t>(i + 3);
                e->ElementType = 12 + i;
                e->ElementRect = {1, 2, 300, 400};
                e->Visibility = 2;
                e->CriticalFlag = 1;
                e->AreaList = new TAreaArray{1, new tagRECT[1]{{5, 6, 7, 8}}, nullptr};
                // This value lies above the largest signed 32-bit number, so it comes back intact
                // when it is written and read as unsigned.
                e->Reserved2 = 4000000000u;
                check.List[i] = e;
                break;
            }
            case AuthenticityElement::ident: {
                auto* e = new TIdentResult{};
                e->ElementResult = 2;
                e->LightIndex = 6;
                e->Area = {10, 20, 30, 40};
                e->PercentValue = 87;
                e->ElementType = 4;
                e->ElementID = static_cast<uint16_t>(i);
                check.List[i] = e;
                break;
            }
            case AuthenticityElement::fibers: {
                auto* e = new TFibersType{};
                e->ErrorCode = 0x00020001;
                e->RectCount = 2;
                // All four arrays are allocated with exactly RectCount entries, because the writer
                // takes that count as their length.
                e->RectArray = new tagRECT[2]{{1, 1, 2, 2}, {3, 3, 4, 4}};
                e->Width = new uint32_t[2]{1, 2};
                e->Length = new uint32_t[2]{10, 20};
                e->Area = new uint32_t[2]{10, 40};
                e->ColorValues[0] = 10;
                e->ColorValues[2] = 200;
                e->ExpectedCount = 3;
                check.List[i] = e;
                break;
            }
            case AuthenticityElement::ocrSecurityText: {
                auto* e = new TOCRSecurityTextResult{};
                e->ResultCode = 1;
                e->CriticalFlag = 1;
                e->LightType = 128;
                e->FieldRect = {1, 2, 3, 4};
                e->EtalonResultType = 3;
                e->EtalonFieldType = 51;
                e->EtalonLightType = 6;
                // Both texts are far shorter than the 255 bytes a reader accepts, and the rest of
                // the zeroed array terminates them.
                std::strcpy(e->SecurityTextResultOCR, "P<UTOERIKSSON");
                std::strcpy(e->EtalonResultOCR, "P<UTOERIKSSON<<ANNA");
                check.List[i] = e;
                break;
            }
            case AuthenticityElement::photoIdent: {
                auto* e = new TPhotoIdentResult{};
                e->ElementResult = 1;
                // The largest high half makes the Result word negative in the JSON, so the round
                // trip passes through the case in which the halves restore the bits.
                e->ElementDiagnose = 65535;
                e->LightIndex = -1;
                e->Area = {0, 0, 100, 120};
                e->FieldTypesCount = 2;
                // The -1 has to come back as -1. The reader turns a literal -1 into 0, so this
                // entry depends on the writer giving the value in its unsigned form.
                e->FieldTypesList = new int32_t[2]{201, -1};
                e->Step = 2;
                e->Angle = -90;
                check.List[i] = e;
                break;
            }
            case AuthenticityElement::opaque:
                break;
        }
    }
    return check;
}

TEST(AuthenticityJson, PopulatedChecksRoundTrip) {
    // The first five types stand for one element record each. The smallest int32_t is the check
    // type with just the top bit set, a security feature again, and takes a negative Type through
    // both directions.
    for (int32_t type : {1, 4, 16, 64, 128, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(type);
        CheckOwner check;
        check.result = populatedCheck(type);
        const std::string text = written(check.result);
        rapidjson::Document document = parse(text);
        CheckOwner back;
        ASSERT_TRUE(FromJson(document, back.result));
        // The texts are compared because the two results hold different pointers. A member that is
        // written but not read back correctly changes the second text.
        EXPECT_EQ(written(back.result), text);
    }
    // The quality check and its area list are heap blocks because Delete frees the record with
    // everything it owns. The fractions 0.75 and 0.125 are exact in binary, so they do not change
    // on the way through text.
    auto* quality = new TImageQualityCheck{
        3, 1, 12, new TAreaArray{1, new tagRECT[1]{{1, 2, 3, 4}}, nullptr}, 0.75f, 0.125f, 93};
    const std::string text = written(*quality);
    rapidjson::Document document = parse(text);
    auto* back = new TImageQualityCheck{};
    ASSERT_TRUE(FromJson(document, *back));
    EXPECT_EQ(written(*back), text);
    common::container::Delete(back);
    common::container::Delete(quality);
}

TEST(AuthenticityJson, IdentificationImagesTravelAsFiles) {
    common::container::RawImagePtr image = common::container::createRic(16, 8, 3);
    const int stride = common::container::getImageStride(16, 3);
    for (int i = 0; i < stride * 8; ++i) {
        // The product is reduced to a byte, so the pattern wraps: i = 37 gives 259, stored as 3.
        // The loop covers whole rows including any padding, as it counts in strides and not in
        // pixels.
        image->bits[i] = static_cast<unsigned char>(i * 7);
    }
    TIdentResult ident{};
    // The container is copied by its bytes, so ident and image share the same blocks for a while.
    // The smart pointer remains the owner, and ident must not be released in this state.
    std::memcpy(&ident.Image, image.get(), sizeof(TRawImageContainer));
    ident.PercentValue = 50;
    rapidjson::Document document = parse(written(ident));
    // Once the JSON has been written the borrowed pointers are wiped, which leaves the smart
    // pointer as the single holder of the image.
    std::memset(&ident.Image, 0, sizeof(ident.Image));
    EXPECT_STREQ(document["Image"]["format"].GetString(), ".jpg");
    EXPECT_EQ(compact(document["EtalonImage"]), "{}") << "no image, an empty object";
    TIdentResult back{};
    ASSERT_TRUE(FromJson(document, back));
    TRawImageContainer read;
    // This is a view for the checks below; back still owns the image and releases it at the end.
    // The size is compared but not the pixels, because JPEG does not return them exactly.
    std::memcpy(&read, &back.Image, sizeof(read));
    ASSERT_NE(read.bmi, nullptr);
    EXPECT_EQ(read.bmi->bmiHeader.biWidth, 16);
    EXPECT_EQ(read.bmi->bmiHeader.biHeight, 8);
    TRawImageContainer etalon;
    std::memcpy(&etalon, &back.EtalonImage, sizeof(etalon));
    // An empty object for an image must read back as a container without a bitmap and not as a
    // failure of the record.
    EXPECT_EQ(etalon.bmi, nullptr);
    common::container::Delete(&back);
}

}  // namespace
