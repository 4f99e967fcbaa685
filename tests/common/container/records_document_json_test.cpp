// A document template's text fields as JSON: the type and its halves, 255/256-byte names and
// masks, four alphabets and sixteen vocabularies held to their room, photo parameters only from
// an object with members, the mirror flag's two keys, fractions only for floats, security-text
// lists held to their array, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/container/json/records_document_json.h"
#include "common/container/records_document.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// A template field on the heap whose photo parameters are freed with it.
struct FieldOwner {
    // make_unique value-initializes the record, so the photo pointer starts null and the
    // destructor's delete does nothing for a field that never got photo parameters.
    std::unique_ptr<TVisualField> field = std::make_unique<TVisualField>();
    // The body runs before the member field is destroyed, so the record can still be dereferenced
    // here. Nothing else may free the photo parameters of an owned field, or they would be deleted
    // twice.
    ~FieldOwner() { delete field->m_ParamsFieldPhoto; }
};

// Builds a JSON array of count alphabets numbered from 1, with a comma before each but the first:
// 2 gives [{"apName":1,"apValues":"AB"},{"apName":2,"apValues":"AB"}]. The running number lets a
// test tell which entry landed in which slot.
std::string repeatedAlphabets(int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + std::string(R"({"apName":)") + std::to_string(i + 1) +
                R"(,"apValues":"AB"})";
    }
    return text + "]";
}

TEST(DocumentTemplateJson, TypeAndItsHalves) {
    FieldOwner owner;
    // 458753 is 7 * 65536 + 1, so the low 16 bits give wFieldType 1 and the high 16 bits give
    // wLCID 7. Only m_type is set; the two halves share its storage.
    owner.field->m_type = 458753;
    rapidjson::Document document = parse(written(*owner.field));
    EXPECT_EQ(document["m_type"].GetUint(), 458753u);
    EXPECT_EQ(document["wFieldType"].GetUint(), 1u);
    EXPECT_EQ(document["wLCID"].GetUint(), 7u);
    // The whole type is given together with just one half. The explicit wLCID 9 has to win over
    // the 7 inside m_type, while the missing wFieldType must keep the 1 that m_type supplied
    // instead of being cleared.
    rapidjson::Document input = parse(R"({"m_type":458753,"wLCID":9})");
    FieldOwner back;
    ASSERT_TRUE(FromJson(input, *back.field));
    EXPECT_EQ(back.field->wFieldType, 1);
    EXPECT_EQ(back.field->wLCID, 9);
}

TEST(DocumentTemplateJson, NamesAndMasksFitOrReadEmpty) {
    struct Case {
        const char* name;
        std::string json;
        std::string fieldName;
        std::string mask;
    };
    // A text fits only if its terminator does too: 255 characters fill a 256-byte array exactly,
    // while 256 do not fit and read as empty instead of being cut. A mask of 300 characters
    // follows the same rule, and so does a value that is no string.
    const Case cases[] = {
        {"no name", R"({"docID":1})", "", ""},
        {"name without mask", R"({"m_pName":"Surname"})", "Surname", ""},
        {"255 characters", R"({"m_pName":")" + std::string(255, 'n') + R"(","m_Mask":"[A-Z]"})",
         std::string(255, 'n'), "[A-Z]"},
        {"256 characters",
         R"({"m_pName":")" + std::string(256, 'n') + R"(","m_Mask":")" + std::string(300, 'm') + "\"}", "",
         ""},
        {"not a text", R"({"m_pName":5})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        FieldOwner owner;
        // Old text in both arrays makes the empty expectations meaningful: a reader that merely
        // skipped a missing or oversized text would leave "old" behind.
        std::strcpy(owner.field->m_pName, "old");
        std::strcpy(owner.field->m_Mask, "old");
        ASSERT_TRUE(FromJson(document, *owner.field));
        // strnlen bounds the scan to the array, so a reader that left out the terminator would
        // show up as a mismatch and not as a read past the end.
        EXPECT_EQ(std::string(owner.field->m_pName, strnlen(owner.field->m_pName, 256)), c.fieldName);
        EXPECT_EQ(std::string(owner.field->m_Mask, strnlen(owner.field->m_Mask, 256)), c.mask);
    }
    FieldOwner full;
    // With all 256 bytes in use the writer cannot rely on finding a terminator and has to stop at
    // the end of the array.
    std::memset(full.field->m_pName, 'x', sizeof(full.field->m_pName));  // no terminator inside
    rapidjson::Document document = parse(written(*full.field));
    EXPECT_EQ(document["m_pName"].GetStringLength(), 256u) << "never more than the array";
    EXPECT_STREQ(document["m_Mask"].GetString(), "") << "always written";
}

TEST(DocumentTemplateJson, AlphabetsHeldToFour) {
    struct Case {
        const char* name;
        std::string json;
        int filled;
    };
    // filled is the number of leading slots that should hold data. Of six entries the first four
    // are stored and the last two dropped; an empty array or a value of another kind leaves all
    // four slots blank, yet the read still succeeds.
    const Case cases[] = {
        {"two", R"({"m_Alphabet":)" + repeatedAlphabets(2) + "}", 2},
        {"six", R"({"m_Alphabet":)" + repeatedAlphabets(6) + "}", 4},
        {"empty", R"({"m_Alphabet":[]})", 0},
        {"not an array", R"({"m_Alphabet":{"apName":1}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        FieldOwner owner;
        ASSERT_TRUE(FromJson(document, *owner.field));
        // All four slots are checked, not just the filled ones, so an entry stored in the wrong
        // place or a slot left uncleared fails too. Slot i holds apName i + 1, as
        // repeatedAlphabets numbers from 1.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(owner.field->m_Alphabet[i].apName, i < c.filled ? static_cast<uint32_t>(i + 1) : 0u)
                << i;
            EXPECT_STREQ(owner.field->m_Alphabet[i].apValues, i < c.filled ? "AB" : "") << i;
        }
    }
    FieldOwner owner;
    // Only the second slot is set, yet four entries are expected in the output: the writer keeps
    // empty slots, so an alphabet's position survives.
    owner.field->m_Alphabet[1].apName = 2;
    rapidjson::Document document = parse(written(*owner.field));
    ASSERT_EQ(document["m_Alphabet"].Size(), 4u);
    EXPECT_EQ(compact(document["m_Alphabet"][1]), R"({"apName":2,"apValues":""})");

    struct TextCase {
        const char* name;
        std::string text;
        std::string stored;
    };
    // The same limit as for names and masks, tested on the alphabet's own reader: 255 characters
    // are kept whole, 256 give an empty text.
    const TextCase texts[] = {{"255", std::string(255, 'a'), std::string(255, 'a')},
                              {"256", std::string(256, 'a'), ""},
                              {"empty", "", ""}};
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.name);
        rapidjson::Document input = parse(R"({"apName":1,"apValues":")" + c.text + "\"}");
        TAlphabet alphabet{};
        std::strcpy(alphabet.apValues, "old");
        ASSERT_TRUE(FromJson(input, alphabet));
        EXPECT_EQ(std::string(alphabet.apValues), c.stored);
    }
}

TEST(DocumentTemplateJson, PhotoParametersOnlyFromAnObjectWithMembers) {
    // A null photo pointer leaves the key out altogether; it is not written as null or as an empty
    // object.
    FieldOwner without;
    const std::string text = written(*without.field);
    EXPECT_EQ(text.find("m_ParamsFieldPhoto"), std::string::npos);
    struct Case {
        const char* name;
        const char* json;
        bool made;
    };
    // Only the last row allocates parameters. An empty object counts as absent, like a missing key
    // or an array, so a non-null pointer after reading means that at least one member was present.
    const Case cases[] = {
        {"missing", R"({"docID":1})", false},
        {"empty object", R"({"m_ParamsFieldPhoto":{}})", false},
        {"not an object", R"({"m_ParamsFieldPhoto":[1]})", false},
        {"corner type", R"({"m_ParamsFieldPhoto":{"corner_type":1}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        FieldOwner owner;
        ASSERT_TRUE(FromJson(document, *owner.field));
        const TPhotoParams* const photo = owner.field->m_ParamsFieldPhoto;
        ASSERT_EQ(photo != nullptr, c.made);
        if (photo != nullptr) {
            // corner_type comes first, and the other five values must be zero. Comparing the whole
            // record catches parameters that were allocated without being cleared.
            const TPhotoParams expected{1, 0, 0, 0, 0, 0};
            EXPECT_EQ(std::memcmp(photo, &expected, sizeof(expected)), 0);
        }
    }
}

TEST(DocumentTemplateJson, MirrorFlagWrittenAndReadUnderBothKeys) {
    TProcParams params{};
    params.mirror = 1;
    rapidjson::Document document = parse(written(params));
    EXPECT_EQ(document["Mirror_flip"].GetUint(), 1u);
    EXPECT_FALSE(document.HasMember("mirror"));
    struct Case {
        const char* json;
        uint32_t mirror;
    };
    // "mirror" is tried first and beats "Mirror_flip", so 2 wins over 3. It counts only if it is a
    // valid unsigned number: with -1 the reader falls back to the 3 under the other key. With
    // neither key the result is 0.
    const Case cases[] = {{R"({"Mirror_flip":1})", 1},
                          {R"({"mirror":1})", 1},
                          {R"({"mirror":2,"Mirror_flip":3})", 2},
                          {R"({"mirror":-1,"Mirror_flip":3})", 3},
                          {R"({"Layer":1})", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        rapidjson::Document input = parse(c.json);
        TProcParams back{};
        // The old 9 would survive in the last case if the reader did not clear the record before
        // looking for the keys.
        back.mirror = 9;
        ASSERT_TRUE(FromJson(input, back));
        EXPECT_EQ(back.mirror, c.mirror);
    }
}

TEST(DocumentTemplateJson, VocabulariesAlwaysSixteen) {
    TVocList list{};
    // The count of 2 does not shorten the output: all sixteen places are written.
    list.m_VocCount = 2;
    list.m_VocIDList[0] = 5;
    rapidjson::Document document = parse(written(list));
    EXPECT_EQ(document["m_VocIDList"].Size(), 16u);
    struct Case {
        const char* name;
        std::string json;
        int32_t expected[16];
    };
    std::string eighteen = "[";
    for (int i = 1; i <= 18; ++i) {
        eighteen += (i == 1 ? "" : ",") + std::to_string(i);
    }
    eighteen += "]";
    // An entry that is no number becomes 0 in its own place, so 7 stays at index 2 behind "x". A
    // count of 1 does not limit reading either: sixteen of the eighteen numbers are stored and 17
    // and 18 are dropped. Values not listed in expected are 0.
    const Case cases[] = {
        {"mixed", R"({"m_VocIDList":[5,"x",7]})", {5, 0, 7}},
        {"eighteen",
         R"({"m_VocCount":1,"m_VocIDList":)" + eighteen + "}",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"not an array", R"({"m_VocIDList":5})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document input = parse(c.json);
        TVocList back{};
        // Every identifier starts as 0x11111111, so a place the reader neither fills nor clears
        // cannot pass for 0.
        std::memset(&back, 0x11, sizeof(back));
        ASSERT_TRUE(FromJson(input, back));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(back.m_VocIDList[i], c.expected[i]) << i;
        }
    }
}

TEST(DocumentTemplateJson, ScalarFormsOfFontAndParameters) {
    struct Case {
        const char* json;
        float height;
        uint8_t varHeight;
    };
    // A float takes only a number written with a fraction: 12 reads as 0, 12.0 as 12. The byte
    // takes an unsigned number and keeps its low eight bits, so 300 becomes 300 - 256 = 44, while
    // -1 is refused and gives 0, not 255.
    const Case cases[] = {{R"({"m_HeightRel":12,"m_VarHeight":300})", 0.0f, 44},
                          {R"({"m_HeightRel":12.0,"m_VarHeight":-1})", 12.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        rapidjson::Document document = parse(c.json);
        CFieldFont font{};
        font.m_HeightRel = 3.0f;
        font.m_VarHeight = 3;
        ASSERT_TRUE(FromJson(document, font));
        EXPECT_EQ(font.m_HeightRel, c.height) << "the record is cleared first";
        EXPECT_EQ(font.m_VarHeight, c.varHeight);
    }
}

TEST(DocumentTemplateJson, ReadersRefuseWhatIsNoFilledObject) {
    // Each reader must return false for anything but an object with at least one member, and must
    // do so before it clears the record. The 5 planted in every record shows whether it was
    // touched.
    for (const char* json : {"{}", "[]", "[{\"m_type\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        CFieldFont font{};
        font.m_Type = 5;
        EXPECT_FALSE(FromJson(document, font));
        TAlphabet alphabet{5, {}};
        EXPECT_FALSE(FromJson(document, alphabet));
        TProcParams params{};
        params.Layer = 5;
        EXPECT_FALSE(FromJson(document, params));
        TVocList list{};
        list.m_VocCount = 5;
        EXPECT_FALSE(FromJson(document, list));
        TPhotoParams photo{5, 0, 0, 0, 0, 0};
        EXPECT_FALSE(FromJson(document, photo));
        FieldOwner owner;
        owner.field->docID = 5;
        EXPECT_FALSE(FromJson(document, *owner.field));
        auto security = std::make_unique<TSecurityTextField>();
        security->Critical = 5;
        EXPECT_FALSE(FromJson(document, *security));
        TSecurityTextFieldList securityList{5, nullptr};
        EXPECT_FALSE(FromJson(document, securityList));
        // Eight records each still hold their 5, which adds up to 40.
        EXPECT_EQ(font.m_Type + static_cast<int32_t>(alphabet.apName) + static_cast<int32_t>(params.Layer) +
                      list.m_VocCount + photo.corner_type + owner.field->docID + security->Critical +
                      securityList.Count,
                  40);
    }
}

// Fills a field with distinct values for the round trip. index varies the type, name and document
// number so that neighbouring records differ. Index 0 also gets photo parameters from new, which
// the caller has to free; other indexes leave the pointer as it was.
void fillField(TVisualField& field, int index) {
    field.wFieldType = static_cast<uint16_t>(25 + index);
    field.wLCID = 1049;
    std::snprintf(field.m_pName, sizeof(field.m_pName), "Field %d", index);
    field.m_lightType = 6;
    // These fractions are exact in binary, so writing and reading them back cannot introduce
    // rounding differences.
    field.m_RelRegion = {0.25f, 0.125f, 0.75f, 0.5f};
    field.m_Region = {10, 20, 300, 60};
    field.m_Font = {1, 0.0625f, 30, 2, -3, 1049, 1, 1, 0, 2, 255};
    std::strcpy(field.m_Mask, "[A-Z<]{1,39}");
    field.m_Alphabet[0].apName = 1;
    std::strcpy(field.m_Alphabet[0].apValues, "ABCDEFGHIJKLMNOPQRSTUVWXYZ<");
    field.m_Alphabet[3].apName = 4;
    // Bytes above 0x7F check that multi-byte text passes through unchanged. Using slots 0 and 3
    // leaves two empty slots between them, whose places must be kept.
    std::strcpy(field.m_Alphabet[3].apValues, "\xD0\x90\xD0\x91");
    field.m_ProcParams = {1, 2, 3, 4, 100, 90, 1.5f, 1, 1, 2, 30, 1, 1, 200};
    field.m_VocList.m_VocCount = 2;
    field.m_VocList.m_VocIDList[0] = 17;
    field.m_VocList.m_VocIDList[1] = 4;
    field.InComparison = -1;
    field.postProcessing = 3;
    field.status = 1;
    if (index == 0) {
        field.m_ParamsFieldPhoto = new TPhotoParams{1, 20, 30, 2, 3, 6};
    }
    field.docID = 1234 + index;
}

TEST(DocumentTemplateJson, PopulatedFieldsRoundTrip) {
    FieldOwner owner;
    fillField(*owner.field, 0);
    const std::string text = written(*owner.field);
    rapidjson::Document document = parse(text);
    FieldOwner back;
    ASSERT_TRUE(FromJson(document, *back.field));
    // Comparing the second text with the first covers every member the writer emits. It cannot
    // notice a member lost on both sides, hence the direct checks on single members below.
    EXPECT_EQ(written(*back.field), text);
    EXPECT_EQ(back.field->m_ProcParams.mirror, 1u) << "the written key is read back";
    EXPECT_EQ(back.field->m_Font.m_Reserv2, 255);

    TSecurityTextFieldList list{2, new TSecurityTextField[2]()};
    for (int i = 0; i < 2; ++i) {
        fillField(list.Fields[i].visualField, i);
        list.Fields[i].Critical = 1;
        list.Fields[i].EtalonResultType = 3;
        list.Fields[i].EtalonFieldType = 51 + i;
        list.Fields[i].EtalonLightType = 128;
        list.Fields[i].Reserved1 = -i;
        list.Fields[i].reserved2 = 7;
    }
    const std::string listText = written(list);
    // rfind with position 0 matches only at the very start, so this is a prefix test. It pins the
    // order of the keys and the values of record 0, where -i is 0.
    EXPECT_EQ(
        listText.rfind(R"({"Count":2,"Fields":[{"Critical":1,"EtalonFieldType":51,"EtalonLightType":128,)"
                       R"("EtalonResultType":3,"Reserved1":0,"reserved2":7,"visualField":{"m_type":)",
                       0),
        0u);
    rapidjson::Document listDocument = parse(listText);
    TSecurityTextFieldList listBack{};
    ASSERT_TRUE(FromJson(listDocument, listBack));
    EXPECT_EQ(written(listBack), listText);
    // Both lists own their records and photo parameters. The parameters must go first, since they
    // are reached through the array; record 1 has none, and deleting null does nothing.
    for (TSecurityTextFieldList* each : {&list, &listBack}) {
        for (int i = 0; i < each->Count; ++i) {
            delete each->Fields[i].visualField.m_ParamsFieldPhoto;
        }
        delete[] each->Fields;
    }
}

TEST(DocumentTemplateJson, SecurityTextListHeldToItsArray) {
    const std::string three = R"([{"Critical":1},{"Critical":1},{"Critical":1}])";
    struct Case {
        const char* name;
        std::string json;
        int32_t count;
        bool allocated;
        int read;
    };
    // A count slightly above the array is kept and the extra record stays zeroed, but 2000000000
    // is cut to the 3 entries present, so the input cannot force a huge allocation. A negative
    // count becomes 0 with no array, whereas 0 with an empty array still allocates one. Without
    // "Fields" the count stands alone.
    const Case cases[] = {
        {"count below the array", R"({"Count":2,"Fields":)" + three + "}", 2, true, 2},
        {"count above the array", R"({"Count":2,"Fields":[{"Critical":1}]})", 2, true, 1},
        {"count 0", R"({"Count":0,"Fields":[]})", 0, true, 0},
        {"no array", R"({"Count":2})", 2, false, 0},
        {"negative count", R"({"Count":-2,"Fields":)" + three + "}", 0, false, 0},
        {"count far beyond the array", R"({"Count":2000000000,"Fields":)" + three + "}", 3, true, 3},
        {"missing count keeps the old one", R"({"Fields":)" + three + "}", 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // The starting count of 1 is what the last case falls back on: with no "Count" in the
        // input, one of the three entries is read.
        TSecurityTextFieldList list{1, nullptr};
        ASSERT_TRUE(FromJson(document, list));
        EXPECT_EQ(list.Count, c.count);
        ASSERT_EQ(list.Fields != nullptr, c.allocated);
        // The loop runs to the count and not to the number of entries read, so it also proves that
        // records without an entry exist and are zeroed.
        for (int i = 0; list.Fields != nullptr && i < c.count; ++i) {
            EXPECT_EQ(list.Fields[i].Critical, i < c.read ? 1 : 0) << i;
        }
        delete[] list.Fields;
    }
    TSecurityTextFieldList counted{3, nullptr};
    EXPECT_EQ(written(counted), R"({"Count":3,"Fields":[]})") << "no records behind the count, none written";
}

}  // namespace
