// The detailed view of a verified text field: sources in their fixed order with validity and
// comparison entries, the matching fields of each source's results, and the status table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/images/verified_field_view_json.h"
#include "common/container/records_text.h"

namespace {

using namespace common::container::json;

// The writer adds no whitespace and keeps members in the order they were added, so comparing
// against one string also pins the member order.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

TEST(VerifiedFieldView, StatusTable) {
    struct Case {
        std::vector<uint8_t> entries;  // the first entries of the matrix, the rest 0
        int status;
    };
    // In these rows an all-zero matrix gives 2, a matrix of only 0, 1 and 3 gives 1, and a single
    // other value gives 0 whatever stands beside it: {1, 0, 3} is 1, but {1, 0, 3, 2} is 0.
    const Case cases[] = {
        {{}, 2},     {{2}, 0}, {{1, 3, 1, 1, 3, 1, 1, 1, 3, 1}, 1}, {{1, 0, 3}, 1}, {{1, 0, 3, 2}, 0},
        {{0xff}, 0}, {{4}, 0},
    };
    for (const Case& c : cases) {
        TVerifiedFieldMap field{};
        for (size_t i = 0; i < c.entries.size(); ++i) {
            field.Matrix[i] = c.entries[i];
        }
        rapidjson::Document document(rapidjson::kObjectType);
        // The start value -7 is no result in the table, so a call that left the status unwritten
        // would fail each row.
        eCheckResult status = static_cast<eCheckResult>(-7);
        GetCompleteJsonTextField(0, field, document, TResultContainerList{}, status, document.GetAllocator());
        EXPECT_EQ(static_cast<int>(status), c.status);
        EXPECT_EQ(document["status"].GetInt(), c.status);
        // No source text is set in the field, so the list stays empty even when the matrix has
        // entries.
        EXPECT_EQ(document["values"].Size(), 0u);
    }
}

TEST(VerifiedFieldView, SourcesComparisonsAndMatchingFields) {
    char mrz[] = "ERIKSSON";
    char visual[] = "ERIKSON";
    char text[] = "ERIKSSON ANNA";
    TVerifiedFieldMap field{};
    field.wFieldType = 8;
    field.wLCID = 0;
    field.Field_MRZ = mrz;
    field.Field_Visual = visual;
    // The two ones come out as the validity of the two sources. The 2 at index 5 is their
    // comparison, and it appears from both sides: as "17":2 under source 3 and as "3":2 under
    // source 17. It also makes the overall status 0.
    const uint8_t matrix[10] = {1, 0, 1, 0, 0, 2, 0, 0, 0, 0};
    std::memcpy(field.Matrix, matrix, sizeof matrix);

    TDocVisualExtendedField fields[2]{};
    fields[0].FieldType = 8;
    // The numbers are left, top, right and bottom in that order; the JSON lists the same values
    // with bottom first.
    fields[0].FieldRect = {1, 2, 3, 4};
    fields[0].Buf_Text = text;
    // Type 9 differs from the verified field's type 8, so this entry must add nothing to the
    // output.
    fields[1].FieldType = 9;
    TDocVisualExtendedInfo info{2, fields};
    TResultContainer records[2]{};
    records[0].result_type = 3;
    records[0].page_idx = 1;
    records[0].buffer = &info;
    // Without a payload there is no field to match, so source 17 gets no page, original value or
    // rectangle.
    records[1].result_type = 17;  // no payload
    const TResultContainerList list{2, records};

    rapidjson::Document document(rapidjson::kObjectType);
    eCheckResult status{};
    GetCompleteJsonTextField(0, field, document, list, status, document.GetAllocator());
    EXPECT_EQ(static_cast<int>(status), 0);
    const std::string values = compact(document["values"]);
    // The value comes from the verified field, the original value from the matching field in the
    // record. Types 102 and 18 have no text and so no entry of their own, but they still appear in
    // the comparison lists.
    EXPECT_EQ(values,
              "[{\"sourceType\":3,\"value\":\"ERIKSSON\",\"validity\":1,\"comparison\":[{\"17\":2},{\"102\":"
              "0},{\"18\":"
              "0}],\"page\":1,\"originalValue\":\"ERIKSSON "
              "ANNA\",\"boundRect\":{\"bottom\":4,\"left\":1,\"right\":3,"
              "\"top\":2}},{\"sourceType\":17,\"value\":\"ERIKSON\",\"validity\":1,\"comparison\":[{\"102\":"
              "0},{\"3\":"
              "2},{\"18\":0}]}]");
    EXPECT_EQ(document["fieldType"].GetUint(), 8u);
    EXPECT_TRUE(document.HasMember("fieldName"));
}

}  // namespace
