// Document-type descriptions as JSON: fixed-array texts that fit or are dropped whole, unsigned
// members, the candidate's optional texts, its code copied without bytes past the terminator, and
// identifier lists whose count stays within what was read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/records_candidates_json.h"
#include "common/container/records_candidates.h"
#include "common/container/records_candidates_copy.h"

namespace {

using namespace common::container::json;

// The expectation prints the offending text, which matters for the table rows whose texts are put
// together at run time.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Works for both record types, as overload resolution picks the matching ToJson. The text is
// produced before the local document and its allocator are destroyed.
template <class Record>
std::string written(const Record& record) {
    rapidjson::Document document;
    return compact(ToJson(record, document.GetAllocator()));
}

TEST(DocumentInfoJson, RoundTripAndTexts) {
    TOCRDocInfo info{};
    // 255 letters are the longest name that fits, since the zeroed byte after them remains as the
    // terminator.
    std::memset(info.DocName, 'n', 255);
    // The largest uint32 would come out as -1 if the member were written as signed.
    info.DocID = 4294967295U;
    std::strcpy(info.DocTxtID, "P_ABC");
    info.DocFormat = 3;
    info.NecessaryLights = 6;
    info.nFields = 12;
    info.RFID_Presence = 1;
    info.reserved3 = 9;
    const std::string text = written(info);
    EXPECT_EQ(text, R"({"DocName":")" + std::string(255, 'n') +
                        R"(","DocID":4294967295,"DocTxtID":"P_ABC","DocFormat":3,"NecessaryLights":6,)"
                        R"("nFields":12,"RFID_Presence":1,"reserved1":0,"reserved2":0,"reserved3":9})");
    rapidjson::Document document = parse(text);
    TOCRDocInfo back{};
    ASSERT_TRUE(FromJson(document, back));
    // A byte comparison also covers the space behind each terminator, which must still be zero
    // after reading.
    EXPECT_EQ(std::memcmp(&back, &info, sizeof(info)), 0);
    EXPECT_EQ(written(back), text);

    struct Case {
        const char* name;
        std::string json;
        std::string docName;
        uint32_t docId;
    };
    // A text of 256 bytes leaves no room for the terminator, so it is dropped whole, not cut, and
    // the old name stays. This reader doesn't clear the record, so each row changes only the
    // member it could read.
    const Case cases[] = {
        {"256 bytes are dropped whole", R"({"DocName":")" + std::string(256, 'x') + "\"}", "Kept", 7},
        {"negative id is not read", R"({"DocID":-1})", "Kept", 7},
        {"name not a text", R"({"DocName":5,"DocID":8})", "Kept", 8},
        {"short name replaces", R"({"DocName":"Ab"})", "Ab", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document read = parse(c.json);
        TOCRDocInfo kept{};
        std::strcpy(kept.DocName, "Kept");
        kept.DocID = 7;
        // The result is true even where nothing was taken; it tells only that the value was a
        // non-empty object.
        EXPECT_TRUE(FromJson(read, kept));
        EXPECT_EQ(std::string(kept.DocName), c.docName);
        EXPECT_EQ(kept.DocID, c.docId);
    }
    rapidjson::Document empty = parse("{}");
    EXPECT_FALSE(FromJson(empty, info));
}

// Null texts, an empty code and a null identifier list have no key at all. Count is left out
// together with the list, so its absence doesn't mean a written 0.
TEST(CandidateJson, WriterLeavesOutWhatIsNotThere) {
    TFDSIDList candidate{};
    candidate.dType = 12;
    candidate.dFormat = 1;
    candidate.dMRZ = true;
    EXPECT_EQ(written(candidate), R"({"dType":12,"dFormat":1,"dMRZ":true,"isDeprecated":false})");
    rapidjson::Document document = parse(written(candidate));
    TFDSIDList back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.Count, 0U);
    const uint32_t* const list = back.List;
    EXPECT_EQ(list, nullptr);
    const char* const description = back.dDescription;
    EXPECT_EQ(description, nullptr);

    // A one-letter code is written without its terminator or the byte after it.
    candidate.ICAOCode[0] = 'D';
    // The terminator is at index 1, so this letter lies behind it and must not reach the text. A
    // writer that copied a fixed three bytes would let it through.
    candidate.ICAOCode[2] = 'X';
    // An empty but non-null text is written as an empty string, while the texts that are still
    // null stay out.
    char description2[] = "";
    char year[] = "2019";
    candidate.dDescription = description2;
    candidate.dYear = year;
    // The second identifier is above the int32 limit and so checks unsigned writing. The array and
    // the texts are local, so this candidate must not be passed to Delete.
    uint32_t identifiers[] = {5, 4000000000U};
    candidate.Count = 2;
    candidate.List = identifiers;
    EXPECT_EQ(written(candidate),
              R"({"dType":12,"dFormat":1,"dMRZ":true,"isDeprecated":false,"dDescription":"",)"
              R"("dYear":"2019","ICAOCode":"D","Count":2,"List":[5,4000000000]})");
    // The pointer decides whether the list is written and Count decides how many elements: with a
    // non-null List and a Count of 0, the keys appear with an empty array.
    candidate.Count = 0;
    EXPECT_NE(written(candidate).find(R"("Count":0,"List":[])"), std::string::npos);
}

// The reader clears the candidate and then takes what fits, so a member of the wrong type ends as
// zero, false or empty, and the result is still true.
TEST(CandidateJson, ReaderTable) {
    struct Case {
        const char* name;
        const char* json;
        std::string code;
        uint32_t count;
        std::vector<uint32_t> list;  // empty for a null list
        bool mrz;
    };
    // Four letters leave no room for the terminator in the code, so it ends empty. In [5,-1,7] the
    // negative element is not read, but its slot stays as 0 so that 7 keeps its position. An empty
    // array gives a null list here, whatever Count says.
    const Case cases[] = {
        {"one-letter code", R"({"ICAOCode":"D"})", "D", 0, {}, false},
        {"three letters", R"({"ICAOCode":"UTO"})", "UTO", 0, {}, false},
        {"four letters", R"({"ICAOCode":"UTOP"})", "", 0, {}, false},
        {"code as number", R"({"ICAOCode":5})", "", 0, {}, false},
        {"identifiers", R"({"Count":3,"List":[5,-1,7]})", "", 3, {5, 0, 7}, false},
        {"empty list", R"({"Count":2,"List":[]})", "", 0, {}, false},
        {"list not an array", R"({"Count":2,"List":{}})", "", 0, {}, false},
        // Count stays within the identifiers read.
        {"count above the list", R"({"Count":9,"List":[1,2]})", "", 2, {1, 2}, false},
        {"count below the list", R"({"Count":1,"List":[1,2]})", "", 1, {1, 2}, false},
        {"dMRZ as number", R"({"dMRZ":1})", "", 0, {}, false},
        {"dMRZ as bool", R"({"dMRZ":true})", "", 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TFDSIDList candidate{};
        candidate.dType = 77;  // cleared by the reader
        ASSERT_TRUE(FromJson(document, candidate));
        EXPECT_EQ(std::string(candidate.ICAOCode), c.code);
        EXPECT_EQ(candidate.Count, c.count);
        EXPECT_EQ(candidate.dType, 0U);
        EXPECT_EQ(candidate.dMRZ, c.mrz);
        const uint32_t* const list = candidate.List;
        if (c.list.empty()) {
            EXPECT_EQ(list, nullptr);
        } else {
            ASSERT_NE(list, nullptr);
            // The length comes from the expected list and not from Count: with Count 1 and two
            // elements, both identifiers are still stored although only one is counted.
            EXPECT_EQ(std::vector<uint32_t>(list, list + c.list.size()), c.list);
        }
        // Runs in each row, including those where the reader allocated nothing.
        common::container::Delete(candidate);
    }
    rapidjson::Document empty = parse("{}");
    TFDSIDList untouched{};
    // The preset shows that the refusal of an empty object comes before the clearing.
    untouched.dType = 77;
    EXPECT_FALSE(FromJson(empty, untouched));
    EXPECT_EQ(untouched.dType, 77U) << "not cleared when the value is refused";
}

TEST(CandidateJson, RoundTrip) {
    // The empty dStateCode has to come back as an empty text and not as null, or its key would
    // vanish from the second text. The keys stand in the writer's order, so the whole texts can be
    // compared.
    const std::string text =
        R"({"dType":12,"dFormat":1,"dMRZ":true,"isDeprecated":true,"dDescription":"Passport",)"
        R"("dYear":"2019","dCountryName":"Utopia","dStateCode":"","dStateName":"North",)"
        R"("ICAOCode":"UTO","Count":2,"List":[5,4000000000]})";
    rapidjson::Document document = parse(text);
    TFDSIDList candidate{};
    ASSERT_TRUE(FromJson(document, candidate));
    EXPECT_EQ(written(candidate), text);
    // The texts and identifiers belong to the candidate and are freed apart from the document they
    // were read from.
    common::container::Delete(candidate);
}

}  // namespace
