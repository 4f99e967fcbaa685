// Text-field lookups in a text result and over a holder's text results.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/fields/text_doc.h"
#include "common/container/rcl_holder.h"
#include "support/result_records.h"

namespace {

using namespace common::textdoc;

// The cast lets the tests use type numbers that carry more than a plain field number, such as
// 0x04190019: its low half 0x19 is 25 and its high half is 0x0419.
eVisualFieldType visual(int type) {
    return static_cast<eVisualFieldType>(type);
}

// Text fields over texts the test keeps alive.
class TextDoc {
public:
    // Only the name is copied; text and mask are kept as pointers, so they must outlive the
    // object, as string literals do. The zeroed struct and the limit of size minus one keep a long
    // name terminated. A null text gives a null buffer, while "" gives a real pointer with length
    // 0.
    void add(int type, char const* name, char const* text, char const* mask = nullptr) {
        TDocVisualExtendedField field{};
        field.FieldType = type;
        std::strncpy(field.FieldName, name, sizeof(field.FieldName) - 1);
        field.Buf_Text = text == nullptr ? nullptr : const_cast<char*>(text);
        field.Buf_Length = text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text));
        field.FieldMask = mask == nullptr ? nullptr : const_cast<char*>(mask);
        fields_.push_back(field);
        // The view is rebuilt after each push_back because a growing vector moves its fields,
        // which would leave the old array pointer dangling.
        info_ = {static_cast<uint32_t>(fields_.size()), fields_.data()};
    }
    TDocVisualExtendedInfo& info() { return info_; }
    // The pointer holds only until a later add makes the vector grow, so the tests add every field
    // before they ask for one.
    TDocVisualExtendedField* field(size_t i) { return &fields_[i]; }

private:
    std::vector<TDocVisualExtendedField> fields_;
    TDocVisualExtendedInfo info_{};
};

// Fields are compared by address: a lookup has to hand back the entry in the caller's array, not a
// copy of it. Where several entries match, the single lookup gives the first and the list lookup
// keeps array order.
TEST(TextDocFields, FindByWholeTypeAndExactName) {
    TextDoc doc;
    doc.add(25, "Surname", "IVANOV", "AAAAAA");
    doc.add(0x04190019, "Surname", "\xD0\x98\xD0\x92\xD0\x90\xD0\x9D\xD0\x9E\xD0\x92");
    // The trailing space splits the two kinds of lookup: type 25 matches entries 0 and 2, while
    // the name "Surname" matches entries 0 and 1.
    doc.add(25, "Surname ", "PETROV");
    doc.add(26, "Given names", nullptr, "mask");
    TDocVisualExtendedInfo& info = doc.info();

    EXPECT_EQ(getField(info, visual(25)), doc.field(0));
    EXPECT_EQ(getField(&info, visual(0x04190019)), doc.field(1)) << "the language is part of the type";
    EXPECT_EQ(getField(static_cast<TDocVisualExtendedInfo*>(nullptr), visual(25)), nullptr);
    EXPECT_EQ(getField(info, visual(27)), nullptr);
    EXPECT_EQ(getField(info, std::string("Surname ")), doc.field(2));
    EXPECT_EQ(getField(info, std::string("surname")), nullptr);

    EXPECT_EQ(getFieldList(info, visual(25)),
              (std::vector<TDocVisualExtendedField*>{doc.field(0), doc.field(2)}));
    EXPECT_EQ(getFieldList(info, std::string("Surname")),
              (std::vector<TDocVisualExtendedField*>{doc.field(0), doc.field(1)}));
    EXPECT_TRUE(getFieldList(info, visual(99)).empty());

    EXPECT_EQ(getValue(info, visual(25)), "IVANOV");
    EXPECT_EQ(getMask(info, visual(25)), "AAAAAA");
    EXPECT_EQ(getValue(info, visual(26)), "") << "a field without text";
    EXPECT_EQ(getMask(info, visual(26)), "mask");
    EXPECT_EQ(getMask(info, visual(0x04190019)), "") << "a field without mask";
    // An unknown type gives the same empty string as a field without text, so only getField can
    // tell the two apart.
    EXPECT_EQ(getValue(info, visual(99)), "");
}

TEST(TextDocFields, ACountWithoutArrayFindsNothing) {
    // The count claims five fields but there is no array, so a lookup that relied on the count
    // alone would read through null.
    TDocVisualExtendedInfo info{5, nullptr};
    EXPECT_EQ(getField(info, visual(25)), nullptr);
    EXPECT_TRUE(getFieldList(info, std::string("Surname")).empty());
    EXPECT_EQ(getValue(info, visual(25)), "");
}

TEST(TextDocFields, HolderLookupsGoByResultType) {
    TextDoc mrz;
    // The empty text is deliberate: the field exists in this record, yet the lookup over several
    // result types must go on to the next type.
    mrz.add(25, "Surname", "");
    mrz.add(2, "Document number", "L898902C3");
    TextDoc visualZone;
    visualZone.add(25, "Surname", "ERIKSSON");
    TextDoc laterVisual;
    laterVisual.add(26, "Given names", "ANNA MARIA");

    using paravon_test::resultRecord;
    // The records point at the info structs inside the three documents, which therefore have to
    // outlive the holder. Type 17 occurs twice to show which record wins.
    std::vector<TResultContainer> records{resultRecord(1), resultRecord(3, &mrz.info()),
                                          resultRecord(17, &visualZone.info()),
                                          resultRecord(17, &laterVisual.info())};
    common::container::RclHolder const holder(paravon_test::listOf(records), true);

    EXPECT_EQ(getTextDoc(holder, ZAVO_ResultType_Visual_OCR_Extended), &visualZone.info())
        << "the first record";
    EXPECT_EQ(getTextDoc(holder, RFID_ResultType_RFID_TextData), nullptr);
    EXPECT_EQ(getField(holder, ZAVO_ResultType_MRZ_OCR_Extended, visual(2)), mrz.field(1));
    EXPECT_EQ(getField(holder, RFID_ResultType_RFID_TextData, visual(2)), nullptr);
    EXPECT_EQ(getValue(holder, ZAVO_ResultType_MRZ_OCR_Extended, visual(2)), "L898902C3");
    EXPECT_EQ(getValue(holder, ZAVO_ResultType_Visual_OCR_Extended, visual(26)), "")
        << "only the first record of the type is searched";

    struct Case {
        char const* name;
        std::vector<eZAVO_ResultType> types;
        int field;
        char const* value;
    };
    // Field 25 is "" in the MRZ record, so the search moves on and returns "ERIKSSON" from the
    // visual one. Field 2 is answered by the MRZ record at once.
    Case const cases[] = {
        {"empty value passed over",
         {ZAVO_ResultType_MRZ_OCR_Extended, ZAVO_ResultType_Visual_OCR_Extended},
         25,
         "ERIKSSON"},
        {"first non-empty in list order",
         {ZAVO_ResultType_MRZ_OCR_Extended, ZAVO_ResultType_Visual_OCR_Extended},
         2,
         "L898902C3"},
        {"types without records", {RFID_ResultType_RFID_TextData, ZAVO_ResultType_BarCodes_TextData}, 25, ""},
        {"no types", {}, 25, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getValue(holder, c.types, visual(c.field)), c.value);
    }
}

}  // namespace
