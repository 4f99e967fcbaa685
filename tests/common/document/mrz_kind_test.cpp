// MRZ kind and position rules, on the published sample MRZs of ICAO Doc 9303 (TD1 and TD3 documents and
// an MRV-A visa) and on texts that show each rule.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/document/mrz_kind.h"
#include "mrz_fixture.h"

namespace {

using namespace MRZAnalyze;
using paravon_test::MrzFixture;

// ICAO Doc 9303 sample MRZs, lines joined by line feeds.
std::string const kTD3 =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L898902C36UTO7408122F1204159ZE184226B<<<<<10";
// Three lines of 30 characters, so the text has three rows where the other two samples have two.
// The detector settings for this sample have to say 3 rows to agree with it.
std::string const kTD1 =
    "I<UTOD231458907<<<<<<<<<<<<<<<\n"
    "7408122F1204159UTO<<<<<<<<<<<6\n"
    "ERIKSSON<<ANNA<MARIA<<<<<<<<<<";
std::string const kMRVA =
    "V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\n"
    "L8988901C4XXX4009078F96121096ZE184226B<<<<<<";

TEST(MrzKind, SampleDocuments) {
    // The fields format and rows feed the fixture's detector result, and the fields after them are
    // the expected answers. The functions under test read the text, the detector result or both,
    // so the two inputs must describe the same document.
    struct Case {
        char const* name;
        std::string text;
        unsigned format;
        int rows;
        char const* begin;
        bool visa;
        bool correct;
        int page;
        bool booklet;
    };
    // The visa row has the same format and row count as the passport row, so its first letter V is
    // what makes isVisaID2 true and isCorrectMrz false. Page and booklet come from the detector
    // alone and therefore stay equal for both.
    Case const cases[] = {
        {"TD3 passport", kTD3, 2, 2, "P<UTO", false, true, 0, true},
        {"TD1 card", kTD1, 0, 3, "I<UTO", false, true, 1, false},
        {"MRV-A visa", kMRVA, 2, 2, "V<UTO", true, false, 0, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MrzFixture fixture;
        fixture.setText(c.text);
        fixture.setDetector(c.format, c.rows, {});
        TResultContainerList list = fixture.list();
        EXPECT_EQ(getMrzBegin(list, 5), c.begin);
        // A count of -1 asks for the whole text, line feeds between the rows included.
        EXPECT_EQ(getMrzBegin(list, -1), c.text);
        EXPECT_EQ(isVisaID2(list), c.visa);
        EXPECT_EQ(isCorrectMrz(list), c.correct);
        EXPECT_FALSE(isMrzPositionWrongByDesign(list));
        bool booklet = false;
        EXPECT_EQ(pageIndexUsual(&fixture.detector(), booklet), c.page);
        EXPECT_EQ(booklet, c.booklet);
    }
}

TEST(MrzKind, Beginning) {
    MrzFixture fixture;
    fixture.setText("I<U");
    // The list is built once and used again after later setText and setMrzFieldType calls, so the
    // checks below depend on it showing the fixture's current contents.
    TResultContainerList list = fixture.list();
    // The count is an upper limit: 5 on a text of three characters gives all three, while 2 cuts
    // it to "I<".
    EXPECT_EQ(getMrzBegin(list, 5), "I<U");
    EXPECT_EQ(getMrzBegin(list, -1), "I<U");
    EXPECT_EQ(getMrzBegin(list, 2), "I<");
    // One matching prefix is enough, here the second. "I<UT" fails because it is longer than the
    // text, and an empty set of prefixes matches nothing.
    EXPECT_TRUE(isMrzStartFrom(list, {"P<", "I<"}));
    EXPECT_FALSE(isMrzStartFrom(list, {"I<UT"}));
    EXPECT_FALSE(isMrzStartFrom(list, {}));

    // A length that counts the terminating NUL stops at the NUL.
    fixture.setText("P<UTO", 6);
    // The length 6 covers the five letters and the NUL, yet five characters come back, even when
    // 10 are asked for.
    EXPECT_EQ(getMrzBegin(list, -1), "P<UTO");
    EXPECT_EQ(getMrzBegin(list, 10), "P<UTO");
    // A length shorter than the text cuts it.
    fixture.setText("P<UTOERIKSSON", 3);
    EXPECT_EQ(getMrzBegin(list, -1), "P<U");

    // The whole type word must be 51: a field with a language is not the MRZ here.
    fixture.setText("P<UTO");
    // The low 16 bits are still 51, but the whole word is 67698739, so a comparison with 51 fails.
    // The text then reads as empty and the document type as 0.
    fixture.setMrzFieldType(51 | (1033 << 16));
    EXPECT_EQ(getMrzBegin(list, -1), "");
    EXPECT_EQ(docTypeByMrz(list), 0);

    // The first argument of list() keeps the detector result and the second the text result, so
    // this list has a detector and no MRZ text.
    TResultContainerList withoutText = fixture.list(true, false);
    EXPECT_EQ(getMrzBegin(withoutText, 5), "");
    EXPECT_FALSE(isMrzStartFrom(withoutText, {"P"}));
    // An empty prefix heads every text, the empty one too.
    EXPECT_TRUE(isMrzStartFrom(withoutText, {""}));
}

TEST(MrzKind, VisaAndDocumentType) {
    MrzFixture fixture;
    fixture.setText(kTD3, -1, 29);
    TResultContainerList list = fixture.list();
    EXPECT_EQ(docTypeByMrz(list), 29);
    // Type 29 marks a visa whatever the text.
    EXPECT_TRUE(isVisaID2(list));
    // Without a detector result isCorrectMrz accepts everything, so one is set before the check.
    // Format 2 with two rows suits a passport, which leaves type 29 as the reason for the refusal.
    fixture.setDetector(2, 2, {});
    EXPECT_FALSE(isCorrectMrz(list));

    fixture.setText(kTD3, -1, 12);
    EXPECT_EQ(docTypeByMrz(list), 12);
    EXPECT_FALSE(isVisaID2(list));
    EXPECT_TRUE(isCorrectMrz(list));

    MrzFixture noText;
    // The text result is present but has no lines, which differs from a list without it. The visa
    // check must answer false here.
    noText.setLines({});
    TResultContainerList empty = noText.list();
    EXPECT_FALSE(isVisaID2(empty));
}

TEST(MrzKind, StandardLayoutRules) {
    struct Case {
        char const* name;
        std::string text;
        unsigned format;
        int rows;
        bool expected;
    };
    // LVA at index 2 is refused after a first letter I, whatever stands between them, but passes
    // after P. The excluded cards are told by their first five characters, so "IDPRZ" and the four
    // characters of "IDPR" pass. "I<L" passes with format 1000 and one row, a format that refuses
    // "IDFRA1234", so the short text is accepted before the format counts.
    Case const cases[] = {
        {"Latvian identity card", "I<LVA1234", 0, 3, false},
        {"any second character", "IDLVA1234", 0, 3, false},
        {"LVA after another first letter", "P<LVA1234", 2, 2, true},
        {"excluded card", "IDPRY1234", 0, 3, false},
        {"excluded card", "IDARG", 0, 3, false},
        {"excluded card", "IDECU<<<<", 0, 3, false},
        {"close to an excluded card", "IDPRZ1234", 0, 3, true},
        {"close to an excluded card", "IDPR", 0, 3, true},
        {"one-line ID-1", "IDFRA1234", 0, 1, false},
        {"one-line ID-1 code", "IDFRA1234", 1000, 3, false},
        {"short text whatever the format", "I<L", 1000, 1, true},
        {"visa of any format", "V<UTO", 1, 2, false},
        {"ID-2 card", "I<UTO1234", 1, 2, true},
    };
    for (Case const& c : cases) {
        // Several rows share the name "excluded card", so the text is added to tell them apart in
        // a failure message.
        SCOPED_TRACE(c.name + std::string(" ") + c.text);
        MrzFixture fixture;
        fixture.setText(c.text);
        fixture.setDetector(c.format, c.rows, {});
        TResultContainerList list = fixture.list();
        EXPECT_EQ(isCorrectMrz(list), c.expected);
    }
    // Without a detector result every MRZ passes.
    MrzFixture fixture;
    fixture.setText("V<UTO");
    // The same "V<UTO" is refused in the table, where a detector result is present.
    TResultContainerList withoutDetector = fixture.list(false);
    EXPECT_TRUE(isCorrectMrz(withoutDetector));
}

TEST(MrzKind, PositionWrongByDesign) {
    struct Case {
        char const* name;
        std::string text;
        char const* number;
        bool expected;
    };
    // A true answer needs both the state USA and a number that begins with a digit: 963545637
    // qualifies, E00009349 does not. The last row repeats the numeric number with UTO to show that
    // the number alone is not enough.
    Case const cases[] = {
        {"US passport with a numeric number", "P<USAEXAMPLE<<", "963545637", true},
        {"US passport with a letter first", "P<USAEXAMPLE<<", "E00009349", false},
        {"US passport without a number", "P<USAEXAMPLE<<", nullptr, false},
        {"US passport with an empty number", "P<USAEXAMPLE<<", "", false},
        {"other state", "P<UTOERIKSSON<<", "963545637", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MrzFixture fixture;
        // A null number leaves the document number unset, a different input from the empty string,
        // which is set as a number with no characters.
        if (c.number != nullptr) {
            fixture.setDocumentNumber(c.number);
        }
        fixture.setText(c.text);
        TResultContainerList list = fixture.list();
        EXPECT_EQ(isMrzPositionWrongByDesign(list), c.expected);
    }
    MrzFixture fixture;
    TResultContainerList withoutText = fixture.list(true, false);
    EXPECT_FALSE(isMrzPositionWrongByDesign(withoutText));
}

TEST(MrzKind, UsualPage) {
    struct Case {
        char const* name;
        unsigned format;
        int rows;
        int page;
        bool booklet;
    };
    Case const cases[] = {
        {"ID-3 booklet", 2, 2, 0, true},     {"ID-1 three lines", 0, 3, 1, false},
        {"ID-1 one line", 0, 1, 0, false},   {"ID-2 leaves the flag", 1, 2, 0, false},
        {"other format", 1000, 1, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MrzFixture fixture;
        fixture.setDetector(c.format, c.rows, {});
        bool booklet = false;
        EXPECT_EQ(pageIndexUsual(&fixture.detector(), booklet), c.page);
        EXPECT_EQ(booklet, c.booklet);
    }
    MrzFixture id2;
    id2.setDetector(1, 2, {});
    // Starting from true shows that ID-2 does not write the flag; the table starts from false and
    // could not tell an untouched flag from one set to false.
    bool flag = true;
    EXPECT_EQ(pageIndexUsual(&id2.detector(), flag), 0);
    EXPECT_TRUE(flag);
    // A null detector is a valid argument and gives page 0.
    EXPECT_EQ(pageIndexUsual(nullptr, flag), 0);
}

TEST(MrzKind, DetectorInformation) {
    MrzFixture fixture;
    fixture.setLines({std::vector<paravon_test::MrzSymbol>(30, paravon_test::MrzSymbol{{0, 0, 1, 1}, 'A'})});
    fixture.setDetector(0, 3, {});
    // The reported length is taken from the first detector row, so it is set here by hand as well
    // as through the 30 symbols of the text line.
    fixture.detector().MRZRows[0].length = 30;
    TResultContainerList list = fixture.list();
    int format = -1;
    int rows = -1;
    int length = -1;
    EXPECT_TRUE(getMrzInfo(list, format, rows, length));
    EXPECT_EQ(format, 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(length, 30);

    // With no rows the call still succeeds, but length keeps its -1 although the text still has 30
    // symbols. The length is therefore not taken from the text.
    fixture.detector().MRZRowsNum = 0;
    length = -1;
    EXPECT_TRUE(getMrzInfo(list, format, rows, length));
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(length, -1);

    TResultContainerList withoutDetector = fixture.list(false);
    // The marker 9 shows that a failed call leaves the caller's format unchanged.
    format = 9;
    EXPECT_FALSE(getMrzInfo(withoutDetector, format, rows, length));
    EXPECT_EQ(format, 9);
}

}  // namespace
