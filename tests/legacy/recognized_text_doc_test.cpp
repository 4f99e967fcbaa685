// The recognised-text list: growth by doubling with deep copies, reserve and remove, lookups by
// type, language and light, list copies, and the older JSON entry points.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/container/fields/field_types.h"
#include "legacy/recognized_text_doc.h"

namespace {

// Lets the tests use plain numbers as field types, whether or not the enumeration names them.
eVisualFieldType type(int t) {
    return static_cast<eVisualFieldType>(t);
}

// The field's text up to its NUL.
std::string text(CRecognizedTextFieldSDK const* field) {
    // A missing field gives a visible marker, so a wrong lookup fails as a text comparison instead
    // of reading through null.
    if (field == nullptr) {
        return "<none>";
    }
    char const* bytes = field->getData_pointer();
    // A field without a buffer and one with an empty text both give "". Tests that must tell them
    // apart ask getData_pointer directly.
    return bytes == nullptr ? "" : std::string(bytes);
}

// Three fields: "one" (type 5, language 0), "two" (type 7, language 1049), "three" (type 5, 1033).
void fill(CRecognizedTextDoc& doc) {
    // The tests rely on this order for positions 0, 1 and 2, and on the three additions leaving a
    // capacity of 4.
    doc.addResult("one", 0, type(5), "");
    doc.addResult("two", 1049, type(7), "DD.MM");
    doc.addResult("three", 1033, type(5), "");
}

TEST(RecognizedTextDoc, GrowsByDoublingAndKeepsEveryField) {
    CRecognizedTextDoc doc;
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.field(0), nullptr);
    EXPECT_EQ(doc.at(0), nullptr);
    // Capacity after each addition: it doubles only when the array is full, so the fourth field
    // fits in the 4 slots and the fifth brings 8.
    const int capacities[] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(doc.addResult("field" + std::to_string(i), 0, type(i + 1), ""), nullptr);
        EXPECT_EQ(doc.capacity(), capacities[i]);
    }
    ASSERT_EQ(doc.count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(text(doc.field(i)), "field" + std::to_string(i)) << "text copied deeply on growth";
        EXPECT_EQ(doc.field(i)->getType(), i + 1);
    }
    EXPECT_EQ(doc.addResult("", 0, type(1), "mask"), nullptr);
    EXPECT_EQ(doc.count(), 5) << "an empty text adds nothing";
    EXPECT_EQ(doc.field(5), nullptr);
    // Outside the list, field gives null, while at and the index operator fall back to slot 0. In
    // the fresh list above, at gave null as well.
    EXPECT_EQ(doc.at(17), doc.field(0)) << "outside the list: the first slot";
    EXPECT_EQ(doc[-1], doc.field(0));
    EXPECT_EQ(doc[3], doc.field(3));
}

TEST(RecognizedTextDoc, LookupsByTypeLanguageAndLight) {
    CRecognizedTextDoc doc;
    fill(doc);
    EXPECT_EQ(doc.count(type(5)), 2) << "whatever the language";
    EXPECT_EQ(doc.count(type(9)), 0);
    EXPECT_EQ(doc.getPos(type(7)), 1);
    EXPECT_EQ(doc.getPos(type(9)), -1);
    // The language narrows the search: position 0 has type 5 but language 0, so the match is at 2.
    EXPECT_EQ(doc.getPos(type(5), static_cast<eLcids>(1033)), 2);
    EXPECT_EQ(doc.getPos(type(5), static_cast<eLcids>(1049)), -1);
    // The language sits above the low 16 bits and the type within them: 1049 * 65536 + 7 =
    // 68747271. getPos matched the bare 7 above, whereas find compares the full word.
    const int full = 1049 * 65536 + 7;
    EXPECT_EQ(doc.find(type(full)), doc.field(1));
    EXPECT_EQ(doc.find(type(7)), nullptr) << "the whole type word, language included";
    EXPECT_STREQ(doc.field(1)->FieldMask, "DD.MM");
    doc.field(1)->setLightType(128);
    EXPECT_EQ(doc.find(type(full), static_cast<eZAVO_Lights>(128)), doc.field(1));
    EXPECT_EQ(doc.find(type(full), static_cast<eZAVO_Lights>(6)), nullptr);
}

TEST(RecognizedTextDoc, ReserveRemoveResetAndResize) {
    CRecognizedTextDoc doc;
    fill(doc);
    // Reserving below the count drops the fields that no longer fit and sets the capacity to
    // exactly 1.
    ASSERT_EQ(doc.reserve(1), 0);
    EXPECT_EQ(doc.count(), 1);
    EXPECT_EQ(doc.capacity(), 1);
    EXPECT_EQ(text(doc.field(0)), "one");

    CRecognizedTextDoc three;
    fill(three);
    // The first position past the end and a negative one are both refused with 1, and the list
    // stays as it was.
    EXPECT_EQ(three.remove(3), 1);
    EXPECT_EQ(three.remove(-1), 1);
    EXPECT_EQ(three.remove(2), 0);
    EXPECT_EQ(three.count(), 2);
    // Slot 2 is past the count now but still within the capacity of 4, so it may be read.
    EXPECT_EQ(three.getPList()[2].getData_pointer(), nullptr) << "the third slot is reset";
    EXPECT_EQ(three.remove(0), 0);
    EXPECT_EQ(three.count(), 1);
    EXPECT_EQ(text(three.field(0)), "two") << "later fields move down";
    EXPECT_STREQ(three.field(0)->FieldMask, "DD.MM");

    EXPECT_EQ(three.reset(), 0);
    EXPECT_EQ(three.count(), 0);
    EXPECT_EQ(three.capacity(), 4);
    EXPECT_NE(three.getPList(), nullptr) << "the array stays";

    // Unlike reserve, resize sets the count too: it leaves three empty fields, and 0 gives the
    // array up.
    EXPECT_EQ(three.resize(3), 0);
    EXPECT_EQ(three.count(), 3);
    EXPECT_EQ(three.capacity(), 3);
    EXPECT_EQ(three.field(2)->getData_pointer(), nullptr);
    EXPECT_EQ(three.resize(0), 0);
    EXPECT_EQ(three.getPList(), nullptr);
}

TEST(RecognizedTextDoc, CopiesAreDeep) {
    CRecognizedTextDoc source;
    fill(source);
    CRecognizedTextDoc copy;
    // The target starts with a field of its own, so the count of 3 below shows that assignment
    // replaces and does not append.
    copy.addResult("old", 0, type(1), "");
    copy = source;
    ASSERT_EQ(copy.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(copy.field(i)), text(source.field(i)));
        EXPECT_NE(copy.field(i)->getData_pointer(), source.field(i)->getData_pointer());
    }
    // Releasing the target's texts before reading the source would destroy them here.
    copy = copy;
    EXPECT_EQ(copy.count(), 3) << "a list copied onto itself changes nothing";
    EXPECT_EQ(text(copy.field(2)), "three");
    CRecognizedTextDoc empty;
    copy.set(&empty);
    EXPECT_EQ(copy.count(), 0);
}

TEST(RecognizedTextDoc, OlderJsonEntryPoints) {
    CRecognizedTextDoc doc;
    fill(doc);
    try {
        ToJson(doc);
        FAIL() << "ToJson must throw";
    } catch (std::runtime_error const& e) {
        // The exact message is part of what callers see. The two string functions below do not
        // throw: they return an empty string and leave the input text and the list's count alone.
        EXPECT_STREQ(e.what(), "NOT IMPLEMENTED: ToJson()");
    }
    EXPECT_EQ(ToJsonString(doc), "");
    std::string textIn = "{\"a\":1}";
    EXPECT_EQ(StringToJson(textIn, doc), "");
    EXPECT_EQ(textIn, "{\"a\":1}");
    EXPECT_EQ(doc.count(), 3);
}

}  // namespace
