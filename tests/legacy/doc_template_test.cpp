// Document template records: field lookups, the geometry updates, field equality, the sub-field
// record's copy rules and the keyword table of processing options.
#include "legacy/doc_template.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Small documents, fields and sub-fields are built in memory, changed through their setters and
// update calls, and read back, so each expected value can be worked out by hand. fillThree
// supplies the three-field document used by the lookup and document equality tests, and
// withVariants supplies a sub-field that owns a heap array of texts. The last tests leave the
// records and check how option keywords map to numbers and how they are written into a mask. No
// test shares objects with another, but inside a test the steps build on each other, most of all
// in the geometry test.
eVisualFieldType fieldType(int value) {
    return static_cast<eVisualFieldType>(value);
}

// A document of three fields: types 25, 25 with LCID 1049, 25 again; docIDs 1, 2, 3.
void fillThree(CDocInfo& doc) {
    // The fields must exist before they are filled, because get returns null for an index outside
    // the current count.
    doc.resize(3);
    doc.get(0)->setType(25);
    doc.get(0)->docID = 1;
    // A type packs the LCID into the upper 16 bits above the plain field type: (1049 << 16) | 25
    // is 68747289, so it is a different value from a bare 25.
    doc.get(1)->setType((1049 << 16) | 25);
    doc.get(1)->docID = 2;
    doc.get(2)->setType(25);
    doc.get(2)->docID = 3;
}

TEST(DocInfo, LayoutKeepsNameFirstAndIdBehindIt) {
    // Offsets and sizes are fixed byte counts. A member placed before the id, or one that enlarges
    // a class, fails here even if every accessor still works.
    EXPECT_EQ(offsetof(TDocInfo, m_pDocName), 0u);
    EXPECT_EQ(offsetof(TDocInfo, m_DocID), 256u);
    EXPECT_EQ(sizeof(CDocInfo), 560u);
    EXPECT_EQ(sizeof(CVisualField), 1756u);
}

TEST(DocInfo, Lookups) {
    CDocInfo doc;
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.get(0), nullptr);
    EXPECT_EQ(doc.find(fieldType(25)), nullptr);
    fillThree(doc);
    EXPECT_EQ(doc.count(), 3);
    EXPECT_EQ(doc.get(-1), nullptr);
    EXPECT_EQ(doc.get(3), nullptr);
    // get hands out the address of the element inside m_pFields, not a copy, so a write through
    // the pointer changes the document itself.
    EXPECT_EQ(doc.get(2), static_cast<CVisualField*>(&doc.m_pFields[2]));

    // Fields 0 and 2 both have type 25; the lookup gives the first. Field 1 is not a match, since
    // the whole packed value is compared, LCID included.
    EXPECT_EQ(doc.find(fieldType(25)), doc.get(0));
    EXPECT_EQ(doc.getPos(fieldType((1049 << 16) | 25)), 1);
    EXPECT_EQ(doc.getPos(fieldType(26)), -1);
    // A second argument must match docID as well: with 3 the search passes over field 0, whose
    // docID is 1, and ends at field 2.
    EXPECT_EQ(doc.find(fieldType(25), 3), doc.get(2));
    EXPECT_EQ(doc.find(fieldType(25), 2), nullptr);  // that field carries an LCID
    EXPECT_EQ(doc.find(fieldType(25), 9), nullptr);

    tagRECT rect{10, 20, 30, 40};
    doc.get(1)->setRegion(rect);
    EXPECT_EQ(doc.getByRect(rect), doc.get(1));
    // Only the bottom edge differs, 41 instead of 40, which is enough for no match: all four edges
    // have to be equal.
    tagRECT other{10, 20, 30, 41};
    EXPECT_EQ(doc.getByRect(other), nullptr);

    doc.resize(0);
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.get(0), nullptr);
}

TEST(DocInfo, CaptionAndTextIdEachWriteTheirOwnField) {
    CDocInfo doc;
    doc.setCaption("Passport", 8);
    doc.setTextID("P-01", 4);
    EXPECT_STREQ(doc.caption(), "Passport");
    EXPECT_STREQ(doc.m_DocTxtID, "P-01");
    doc.setCaption("", 0);
    EXPECT_STREQ(doc.caption(), "");
    EXPECT_STREQ(doc.m_DocTxtID, "P-01");
    doc.setCaption("Passport", 8);
    doc.setTextID("", 0);
    EXPECT_STREQ(doc.caption(), "Passport");
    EXPECT_STREQ(doc.m_DocTxtID, "");

    // The name buffer takes 256 bytes, so 400 characters are cut to 255 plus the terminator. The
    // id starts right at offset 256 and would show an overrun.
    std::string const longText(400, 'x');
    doc.setCaption(longText.c_str(), 400);
    EXPECT_EQ(std::strlen(doc.caption()), 255u);
    EXPECT_EQ(doc.m_DocID, 0);  // nothing spilled past the caption

    // Six different numbers are used so that a setter writing into another setter's member is
    // noticed.
    doc.setId(7);
    doc.setChipPage(2);
    doc.setAuthenticity(3);
    doc.setUVExp(4);
    doc.setFormat(5);
    doc.setType(6);
    EXPECT_EQ(doc.id(), 7);
    EXPECT_EQ(doc.m_RFID_Presence, 2);
    EXPECT_EQ(doc.m_CheckAuthenticity, 3);
    EXPECT_EQ(doc.m_UVExp, 4);
    EXPECT_EQ(doc.m_DocFormat, 5);
    EXPECT_EQ(doc.m_DocType, 6);
    // A reset empties the caption and drops the fields but keeps the id, so a reused document must
    // be given a new id explicitly.
    doc.reset();
    EXPECT_STREQ(doc.caption(), "");
    EXPECT_EQ(doc.count(), 0);
    EXPECT_EQ(doc.m_pFields, nullptr);
    EXPECT_EQ(doc.id(), 7);
}

TEST(DocInfo, GeometryUpdates) {
    CDocInfo doc;
    doc.resize(2);
    tagRECTF rel{0.5f, 0.25f, 1.5f, 0.75f};
    doc.get(0)->setRelRegion(rel);
    doc.get(0)->m_Font.m_HeightRel = 0.1f;
    // Relative values are multiplied by the resolution: 0.5 * 300 = 150 for the left edge, 0.75 *
    // 300 = 225 for the bottom, and 0.1 * 300 = 30 for the font height.
    doc.updateDPI(300);
    tagRECT const r = doc.get(0)->getRegion();
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 75);
    EXPECT_EQ(r.right, 450);
    EXPECT_EQ(r.bottom, 225);
    EXPECT_EQ(doc.get(0)->m_Font.m_HeightAbs, 30);

    tagRECT flip{5, 100, 7, 200};
    doc.get(1)->setRegion(flip);
    // Each vertical edge becomes 1000 minus itself, so 100 and 200 turn into 900 and 800. The
    // edges are not swapped, which leaves top larger than bottom; field 0 is mirrored by the same
    // call.
    doc.reverseH(1000);
    EXPECT_EQ(doc.get(1)->m_Region.top, 900);
    EXPECT_EQ(doc.get(1)->m_Region.bottom, 800);
    EXPECT_EQ(doc.get(1)->m_Region.left, 5);
    EXPECT_EQ(doc.get(1)->m_Region.right, 7);

    TBindingResult results[2] = {};
    results[1].shiftX = 3;
    results[1].shiftY = -4;
    TBindingResultsList list{2, results, 0};
    // Layer is the index into the results: layer 1 picks shiftX 3 and shiftY -4. For field 0 that
    // gives 150 + 3 = 153 on the left and 925 - 4 = 921 at the top.
    doc.get(0)->m_ProcParams.Layer = 1;
    doc.get(1)->m_ProcParams.Layer = 2;  // equal to nLayers: untouched
    doc.addShift(list);
    EXPECT_EQ(doc.get(0)->m_Region.left, 153);
    EXPECT_EQ(doc.get(0)->m_Region.right, 453);
    EXPECT_EQ(doc.get(0)->m_Region.top, 921);  // 1000 - 75, then shifted
    EXPECT_EQ(doc.get(0)->m_Region.bottom, 771);
    EXPECT_EQ(doc.get(1)->m_Region.top, 900);
    // As an unsigned number -1 is 4294967295, far past the two layers, so this field must be
    // skipped and not used as an index.
    doc.get(1)->m_ProcParams.Layer = static_cast<uint32_t>(-1);
    doc.addShift(list);
    EXPECT_EQ(doc.get(1)->m_Region.left, 5);
}

TEST(VisualField, EqualityIgnoresOnlyWhatItShould) {
    CVisualField a;
    a.setName("Name", 4);
    // With a count of 1 only the first vocabulary id takes part in equality. That is why a change
    // to entry 5 is ignored below while a change to entry 0 is not.
    a.m_VocList.m_VocCount = 1;
    a.m_VocList.m_VocIDList[0] = 9;
    CVisualField b = a;
    EXPECT_TRUE(a == b);
    b.m_RelRegion.left = 3;
    b.m_Font.m_layer = 4;
    b.m_VocList.m_VocIDList[5] = 77;
    EXPECT_TRUE(a == b);

    struct Case {
        const char* name;
        void (*change)(CVisualField&);
    };
    const Case cases[] = {
        {"type", [](CVisualField& f) { f.setType(1); }},
        {"name", [](CVisualField& f) { f.setName("Other", 5); }},
        {"region", [](CVisualField& f) { f.m_Region.bottom = 1; }},
        {"mask", [](CVisualField& f) { std::strcpy(f.m_Mask, "DD"); }},
        {"vocabulary", [](CVisualField& f) { f.m_VocList.m_VocIDList[0] = 10; }},
        {"font", [](CVisualField& f) { f.m_Font.m_Reserv2 = 1; }},
        {"alphabet name", [](CVisualField& f) { f.m_Alphabet[3].apName = 83; }},
        {"alphabet text", [](CVisualField& f) { std::strcpy(f.m_Alphabet[2].apValues, "1"); }},
        {"layer", [](CVisualField& f) { f.m_ProcParams.Layer = 2; }},
        {"threshold", [](CVisualField& f) { f.m_ProcParams.IRtoWHITEThreshold = 2; }},
        {"docID", [](CVisualField& f) { f.docID = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so its single change has to break equality alone.
        CVisualField changed = a;
        c.change(changed);
        EXPECT_FALSE(a == changed);
    }

    CVisualField nan = a;
    // NaN is unequal to itself, so this shows that the height is compared as a float and that
    // comparing an object with itself takes no shortcut.
    nan.m_Font.m_HeightRel = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan == nan);

    CVisualField cleared = a;
    // The length decides, not the text: with length 0 the "x" is not stored.
    cleared.setName("x", 0);
    EXPECT_STREQ(cleared.m_pName, "");
}

TEST(DocInfo, EqualityComparesFieldsInOrder) {
    CDocInfo a;
    CDocInfo b;
    fillThree(a);
    fillThree(b);
    EXPECT_TRUE(a == b);
    b.get(2)->setName("x", 1);
    EXPECT_FALSE(a == b);
    b.get(2)->setName("", 0);
    EXPECT_TRUE(a == b);
    b.m_AuthLights = 1;
    EXPECT_FALSE(a == b);
}

CVisualSubField withVariants(std::vector<std::string> const& texts) {
    CVisualSubField s;
    std::strcpy(s.name, "MONTH");
    // The base class has to be named because minLen and maxLen are also methods of CVisualSubField
    // and hide the data members.
    s.TVisualSubField::minLen = 3;
    s.TVisualSubField::maxLen = 4;
    s.variantCount = static_cast<int32_t>(texts.size());
    // The sub-field owns this array of 256-byte rows. The trailing parentheses zero the rows.
    s.variants = new char[texts.size()][256]();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::strcpy(s.variants[i], texts[i].c_str());
    }
    s.reserved1 = 99;
    return s;
}

TEST(VisualSubField, CopiesOwnTheirVariants) {
    CVisualSubField source = withVariants({"JAN", "FEB"});
    CVisualSubField copy;
    copy.set(source);
    ASSERT_NE(copy.variants, nullptr);
    EXPECT_NE(copy.variants, source.variants);
    EXPECT_STREQ(copy.variants[1], "FEB");
    EXPECT_EQ(copy.reserved1, 0);
    EXPECT_EQ(copy.minLen(), 3);
    EXPECT_EQ(copy.maxLen(), 4);
    // Changing the source after the copy shows that the rows were duplicated and not shared.
    std::strcpy(source.variants[0], "XXX");
    EXPECT_STREQ(copy.variants[0], "JAN");
    EXPECT_EQ(copy.variantPos("FEB"), 1);
    EXPECT_EQ(copy.variantPos("MAR"), -1);

    // Self-assignment must not release the rows before they have been copied.
    copy = copy;
    EXPECT_STREQ(copy.variants[0], "JAN");
    EXPECT_EQ(copy.variantCount, 2);

    // A count without an array is a valid state. It is copied as it stands, so variantPos has to
    // look at the pointer and cannot rely on the count alone.
    CVisualSubField counted;
    counted.variantCount = 3;
    CVisualSubField target = withVariants({"A"});
    target.set(counted);
    EXPECT_EQ(target.variantCount, 3);
    EXPECT_EQ(target.variants, nullptr);
    EXPECT_EQ(target.variantPos("A"), -1);

    target.reset();
    EXPECT_EQ(target.variantCount, 0);
    EXPECT_EQ(target.variants, nullptr);
}

TEST(ProcessOption, KeywordTable) {
    struct Case {
        const char* keyword;
        int value;
    };
    // The match is exact and case-sensitive over the whole word: BC and BCDATE are separate
    // entries, and "lex" or "LEX " with a trailing space gives 0, the value for an unknown
    // keyword.
    const Case cases[] = {
        {"ColorBackgroundRemove", 9},
        {"CBR", 9},
        {"FRV", 10},
        {"LCT", 11},
        {"BCNUMBER", 12},
        {"BCDATE", 13},
        {"BCNAME", 14},
        {"HARD", 15},
        {"BC", 17},
        {"ROTATETXT", 18},
        {"PARSE_MASK", 19},
        {"DONT_EXCLUDE", 20},
        {"LEX", 21},
        {"LEX_ALL", 22},
        {"RETURN_ON_MATCH_ST", 23},
        {"REVERSE_MASK", 24},
        {"REMOVE_LAST_NONLETTER", 25},
        {"SPLIT_DNN", 26},
        {"lex", 0},
        {"DNN", 0},
        {"", 0},
        {"LEX ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(processoption::convertProcessOption(c.keyword), c.value);
    }
}

TEST(ProcessOption, KeywordsJoinTheOptionBlock) {
    auto bytes = [](std::string const& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
    std::vector<unsigned char> mask = bytes("ABC");
    processoption::addProcessOptionValueToMask(bytes("FRV"), mask);
    EXPECT_EQ(mask, bytes("{_@FRV@}ABC"));
    // A mask that already has a block gets the new keyword at the front of its list, so the latest
    // addition is read first.
    processoption::addProcessOptionValueToMask(bytes("CBR"), mask);
    EXPECT_EQ(mask, bytes("{_@CBR,FRV@}ABC"));
    std::vector<unsigned char> empty;
    processoption::addProcessOptionValueToMask(bytes("LEX"), empty);
    EXPECT_EQ(empty, bytes("{_@LEX@}"));
}

TEST(VisualFieldEx, LayerThroughTheVirtualSlot) {
    CVisualFieldEx field;
    CVisualFieldEx* base = &field;
    base->setLayer(3);
    // The size is given in pointers, so it is 16 bytes where a pointer takes 8 and 8 bytes where
    // it takes 4.
    EXPECT_EQ(sizeof(CVisualFieldEx), 2 * sizeof(void*));
}

}  // namespace
