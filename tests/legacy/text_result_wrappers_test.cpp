// The text-result wrappers: candidates and symbols, lines built from bytes, the field's text rule
// (Buf_Length counts the NUL), line appends, deep copies, text and rectangles generated from the
// symbols, probabilities and the language and mask tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/container/records_text_copy.h"
#include "legacy/recognized_text_field_sdk.h"
#include "legacy/string_result_sdk.h"
#include "legacy/symbol_result.h"

namespace {

// A symbol with one candidate.
TSymbolResult symbol(uint32_t code, tagRECT rect = {}, int probability = 100) {
    // The braces zero the record, so the unused candidate slots hold defined values.
    TSymbolResult s{};
    s.SymbolRect = rect;
    s.CandidatesCount = 1;
    s.ListOfCandidates[0].SymbolCode = code;
    s.ListOfCandidates[0].SymbolProbability = static_cast<uint32_t>(probability);
    return s;
}

// Appends a line of symbols to the field.
void addLine(CRecognizedTextFieldSDK& field, std::vector<TSymbolResult> const& symbols) {
    // addString() makes room for exactly this many symbols, and the copy below fills that room. An
    // empty vector appends a line without symbols.
    field.addString(static_cast<int>(symbols.size()));
    // The line is looked up after the append, because the array of lines may have been replaced by
    // then.
    TStringResultSDK& line = field.StringsResult[field.StringsCount - 1];
    std::copy(symbols.begin(), symbols.end(), line.StringResult);
}

// The pointers of the packed records sit at unaligned offsets: tests compare copies of them.
template <class T>
T* ptr(T* pointer) {
    // Passing the pointer by value copies it out of the packed record, so the test macros bind to
    // the copy.
    return pointer;
}

std::string text(CRecognizedTextFieldSDK const& field) {
    // The returned string includes the stored NULs, so expected values are built with an explicit
    // length.
    return field.getData();
}

// A symbol has four candidate slots. Adding returns 1 when they are full, and removal returns 1
// for an index outside the present count.
TEST(SymbolWrappers, CandidatesAndSymbols) {
    CSymbolResult s;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.addSymbolCandidate(static_cast<wchar_t>('A' + i), 90 - i, 67, i), 0);
    }
    EXPECT_EQ(s.addSymbolCandidate(L'E', 50, 0, 0), 1);
    EXPECT_EQ(s.CandidatesCount, 4u);
    EXPECT_EQ(s.get(3), 'D');
    // An index out of range, negative or too high, falls back to the first candidate.
    EXPECT_EQ(s.get(7), 'A');
    EXPECT_EQ(s.get(-1), 'A');
    EXPECT_EQ(s[2].SymbolProbability, 88u);

    // Removing B moves C and D down one place, so the order of the rest is kept.
    EXPECT_EQ(s.removeCandidat(1), 0);
    EXPECT_EQ(s.CandidatesCount, 3u);
    EXPECT_EQ(s.get(1), 'C');
    EXPECT_EQ(s.get(2), 'D');
    // Index 3 was valid before the removal, but it now equals the count.
    EXPECT_EQ(s.removeCandidat(3), 1);
    EXPECT_EQ(s.removeCandidat(-1), 1);

    CSymbolCandidate candidate;
    candidate.set(L'Z', 77, 67, 2);
    EXPECT_EQ(candidate.SymbolCode, static_cast<uint32_t>('Z'));
    EXPECT_EQ(candidate.Class, 67);
    EXPECT_EQ(candidate.SubClass, 2);
}

TEST(StringWrapper, SymbolsFromBytesAndDeepCopy) {
    CStringResultSDK line;
    // The length is passed separately and the bytes are not decoded. Without a probability array
    // each symbol gets 100.
    line.set("AB\xC3", 3, nullptr);
    ASSERT_EQ(line.SymbolsCount, 3u);
    EXPECT_EQ(line.StringResult[0].ListOfCandidates[0].SymbolProbability, 100u);
    // The byte C3 is taken as a signed char, 195 - 256 = -61, and stored with its sign extended.
    EXPECT_EQ(static_cast<int32_t>(line.StringResult[2].ListOfCandidates[0].SymbolCode), -61);
    EXPECT_EQ(line.StringResult[1].CandidatesCount, 1u);

    int const probabilities[] = {10, 20};
    CStringResultSDK other;
    other.set("XY", 2, probabilities);
    EXPECT_EQ(other.StringResult[1].ListOfCandidates[0].SymbolProbability, 20u);

    // The target held two symbols and the source has three, so the assignment must allocate anew
    // and not reuse the old array.
    other = line;
    ASSERT_EQ(other.SymbolsCount, 3u);
    EXPECT_NE(ptr(other.StringResult), ptr(line.StringResult));
    EXPECT_EQ(std::memcmp(other.StringResult, line.StringResult, 3 * sizeof(TSymbolResult)), 0);

    // An empty text releases the symbols and leaves a null pointer, not an array of length zero.
    line.set("", 0, nullptr);
    EXPECT_EQ(line.SymbolsCount, 0u);
    EXPECT_EQ(ptr(line.StringResult), nullptr);
}

// Each added line extends both the symbol lines and the joined text, and each text part ends in
// its own NUL: 3 + 1 + 2 + 1 = 7 bytes.
TEST(TextFieldWrapper, LinesJoinTheTextWithTheirNuls) {
    CRecognizedTextFieldSDK field;
    field.addString("ABC", 3, nullptr);
    field.addString("DE", 2, nullptr);
    EXPECT_EQ(field.getData_length(), 7);
    EXPECT_EQ(text(field), std::string("ABC\0DE\0", 7));
    ASSERT_EQ(field.StringsCount, 2);
    EXPECT_EQ(field.StringsResult[0].SymbolsCount, 3u);
    EXPECT_EQ(field.StringsResult[1].SymbolsCount, 2u);
    EXPECT_EQ(field.StringsResult[1].StringResult[1].ListOfCandidates[0].SymbolCode,
              static_cast<uint32_t>('E'));

    // A text that already ends in NUL gets no second one.
    field.updateString("xy\0", 3);
    EXPECT_EQ(text(field), std::string("xy\0", 3));
    // After this call the length can no longer show whether there is text. Readers must test the
    // pointer, as getData() does when it returns an empty string.
    field.updateString(nullptr, 0);
    EXPECT_EQ(field.getData_pointer(), nullptr);
    EXPECT_EQ(field.getData_length(), 3);  // the length stays
    EXPECT_EQ(text(field), "");
}

// Walks one field through both forms of set(), so the second call also shows what it replaces and
// what it leaves. The language and mask tests read the values set just before them.
TEST(TextFieldWrapper, SetFormsTypeLanguageMaskAndName) {
    CRecognizedTextFieldSDK field;
    field.set(std::string("IVAN"), 1049, static_cast<eVisualFieldType>(9));
    EXPECT_EQ(field.getType(), 9);
    EXPECT_EQ(field.getLCID(), 1049);
    // The language occupies the upper 16 bits and the type the lower ones. getType() and getLCID()
    // split them again.
    EXPECT_EQ(field.getTypeFull(), (1049 << 16) | 9);
    EXPECT_EQ(text(field), std::string("IVAN\0", 5));
    EXPECT_TRUE(field.isNameField());

    field.set("{D}ARABIC", 5, 1025, 6, "Date", "12");
    EXPECT_EQ(std::string(field.FieldName), "Date");
    EXPECT_EQ(field.getLCID(), 1025);
    EXPECT_EQ(field.getLightType(), 6u);
    // The mask length leaves out the NUL, 3 + 6 = 9, while the text length counts it.
    EXPECT_EQ(field.getMask_length(), 9);
    EXPECT_EQ(text(field), std::string("12\0", 3));
    EXPECT_EQ(field.StringsCount, 1);  // the lines of the earlier text stay
    EXPECT_TRUE(field.isArabic());
    EXPECT_FALSE(field.isFarsi());
    EXPECT_TRUE(field.isArabicNumeric());
    EXPECT_TRUE(field.isArabicDate());
    EXPECT_FALSE(field.isNameField());

    // With no mask the mask tests must answer false and not read through the null pointer.
    field.setMask(nullptr);
    EXPECT_FALSE(field.isAtomInMask("{D}"));
    EXPECT_FALSE(field.isArabicDate());

    // Validity is a set of bits: 4 is set, then 1 gives 5, and clearing 4 leaves 1.
    field.updateValidity(static_cast<eTestTextField>(4), true);
    field.updateValidity(static_cast<eTestTextField>(1), true);
    field.updateValidity(static_cast<eTestTextField>(4), false);
    EXPECT_EQ(field.Validity, 1);

    std::string const longName(300, 'n');
    // The name is cut to 255 bytes so that the NUL still fits.
    field.setFieldName(longName.c_str());
    EXPECT_EQ(std::string(field.FieldName), longName.substr(0, 255));
}

// Copy construction and assignment must both duplicate the text, the mask, the array of lines and
// the symbols of each line. A shared pointer at either depth would be released twice.
TEST(TextFieldWrapper, DeepCopyOwnsItsBuffers) {
    CRecognizedTextFieldSDK source;
    source.set(std::string("AB"), 1049, static_cast<eVisualFieldType>(25));
    source.setMask("AA");
    source.addString("C", 1, nullptr);

    CRecognizedTextFieldSDK copy(source);
    CRecognizedTextFieldSDK assigned;
    // The target already owns buffers, so the assignment has to replace them as well as copy.
    assigned.set("old", 3, static_cast<eVisualFieldType>(1));
    assigned = source;
    // Releasing the target before copying would destroy the source in this case.
    assigned = assigned;  // self-assignment changes nothing
    for (CRecognizedTextFieldSDK const* field : {&copy, &assigned}) {
        EXPECT_EQ(field->getTypeFull(), source.getTypeFull());
        EXPECT_EQ(field->getData(), source.getData());
        EXPECT_NE(ptr(field->Buf_Text), ptr(source.Buf_Text));
        EXPECT_NE(ptr(field->FieldMask), ptr(source.FieldMask));
        EXPECT_STREQ(ptr(field->FieldMask), "AA");
        ASSERT_EQ(field->StringsCount, 2);
        EXPECT_NE(ptr(field->StringsResult), ptr(source.StringsResult));
        EXPECT_NE(ptr(field->StringsResult[1].StringResult), ptr(source.StringsResult[1].StringResult));
        EXPECT_EQ(field->StringsResult[1].StringResult[0].ListOfCandidates[0].SymbolCode,
                  static_cast<uint32_t>('C'));
    }

    // A null argument resets the field, both its type and its lines.
    assigned.set(nullptr);
    EXPECT_EQ(assigned.getTypeFull(), 0);
    EXPECT_EQ(ptr(assigned.StringsResult), nullptr);
}

// Shrinking drops lines from the end, and growing adds lines without symbols. The contents of the
// lines that stay must move along.
TEST(TextFieldWrapper, ResizeKeepsTheFirstLines) {
    CRecognizedTextFieldSDK field;
    field.addString("AB", 2, nullptr);
    field.addString("CD", 2, nullptr);
    field.addString("EF", 2, nullptr);
    field.resize(2);
    ASSERT_EQ(field.StringsCount, 2);
    EXPECT_EQ(field.StringsResult[1].StringResult[1].ListOfCandidates[0].SymbolCode,
              static_cast<uint32_t>('D'));
    field.resize(4);
    EXPECT_EQ(field.StringsCount, 4);
    EXPECT_EQ(field.StringsResult[3].SymbolsCount, 0u);
    // Zero lines means a null pointer, the same state as after a reset.
    field.resize(0);
    EXPECT_EQ(field.StringsCount, 0);
    EXPECT_EQ(ptr(field.StringsResult), nullptr);
}

// Without lines the three functions report failure in their own ways: 1, -1 with the size set to
// 0, and a symbol count of -1.
TEST(TextFieldWrapper, TextFromSymbols) {
    CRecognizedTextFieldSDK field;
    EXPECT_EQ(field.generateTextFromSymbols(), 1);
    int size = 9;
    short codes[8] = {};
    EXPECT_EQ(field.generateUnicodeTextFromSymbols(codes, size), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(field.symbolCount(), -1);

    addLine(field, {symbol('A'), symbol('B')});
    addLine(field, {symbol('C'), symbol(0x0416)});
    // The lines are joined by '^' and not by a NUL: 2 + 1 + 2 characters and the final NUL make 6.
    // The code 0x0416 keeps only 0x16 in the byte text.
    EXPECT_EQ(field.generateTextFromSymbols(), 0);
    EXPECT_EQ(field.getData_length(), 6);
    EXPECT_EQ(text(field), std::string("AB^C\x16\0", 6));  // low byte of each code

    // The size goes in as the room available, in codes. Three is too little for five, so the call
    // returns 1 and leaves the size alone. Exactly five is enough, because no NUL is counted.
    size = 3;
    EXPECT_EQ(field.generateUnicodeTextFromSymbols(codes, size), 1);
    EXPECT_EQ(size, 3);
    size = 5;
    EXPECT_EQ(field.generateUnicodeTextFromSymbols(codes, size), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(codes[2], '^');
    EXPECT_EQ(codes[4], 0x0416);
    EXPECT_EQ(field.generateUnicodeTextFromSymbols(), L"AB^C\u0416");
    // The separator between the two lines is counted too, 2 + 1 + 2.
    EXPECT_EQ(field.symbolCount(), 5);

    CRecognizedTextFieldSDK empty;
    empty.updateString("x", 1);
    // A line without symbols is not an error, but the old text "x" has to go.
    addLine(empty, {});
    EXPECT_EQ(empty.generateTextFromSymbols(), 0);
    EXPECT_EQ(empty.getData_pointer(), nullptr);
}

// The buffer must grow with the symbols: 900 characters, two separators and a NUL make 903.
TEST(TextFieldWrapper, LongTextFromSymbolsIsNotCut) {
    CRecognizedTextFieldSDK field;
    for (int line = 0; line < 3; ++line) {
        addLine(field, std::vector<TSymbolResult>(300, symbol('x')));
    }
    EXPECT_EQ(field.generateTextFromSymbols(), 0);
    EXPECT_EQ(field.getData_length(), 3 * 300 + 2 + 1);
}

// The minimum starts at 100, so it is 100 for an empty field and never goes above that. The symbol
// with code 0 still counts for the minimum but not for the average, which is 250 / 3.
TEST(TextFieldWrapper, Probabilities) {
    CRecognizedTextFieldSDK field;
    EXPECT_EQ(field.minProb(), 100);
    EXPECT_FLOAT_EQ(field.middleProb(), 0.0f);
    addLine(field, {symbol('A', {}, 90), symbol('B', {}, 40)});
    addLine(field, {symbol('C', {}, 120), symbol(0, {}, 1)});
    EXPECT_EQ(field.minProb(), 1);
    EXPECT_FLOAT_EQ(field.middleProb(), (90.0f + 40.0f + 120.0f) / 3.0f);

    CRecognizedTextFieldSDK high;
    addLine(high, {symbol('A', {}, 120)});
    EXPECT_EQ(high.minProb(), 100);
}

// The three functions treat special symbols differently. The line rectangle and the per-line
// rectangles pass over the blank and '^', while the region takes in every symbol.
TEST(TextFieldWrapper, RectanglesFromSymbols) {
    CRecognizedTextFieldSDK field;
    EXPECT_EQ(field.generateLineRect(0, 0), 1);
    addLine(field,
            {symbol('A', {10, 20, 18, 40}), symbol(' ', {0, 0, 500, 500}), symbol('B', {20, 22, 30, 42}),
             symbol('^', {31, 5, 35, 45}), symbol('C', {12, 50, 19, 70})});
    addLine(field, {symbol('D', {40, 80, 50, 99})});

    // The arguments shift the result: left 10 + 100, top 20 + 1000, right 50 + 100 and bottom 99 +
    // 1000. The 500 of the blank and the top of 5 from '^' have no effect.
    EXPECT_EQ(field.generateLineRect(100, 1000), 0);
    EXPECT_EQ(field.FieldRect.left, 110);
    EXPECT_EQ(field.FieldRect.top, 1020);
    EXPECT_EQ(field.FieldRect.right, 150);
    EXPECT_EQ(field.FieldRect.bottom, 1099);

    tagRECT const roi = field.getRoiBySymbolsPosition();
    EXPECT_EQ(roi.left, 0);  // the blank's rectangle counts here
    EXPECT_EQ(roi.top, 0);
    EXPECT_EQ(roi.right, 500);
    EXPECT_EQ(roi.bottom, 500);

    auto const lines = field.getFieldLinesRects();
    // The '^' splits the first line into A with B and C alone. Together with D, two stored lines
    // give three rectangles.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].left, 10);
    EXPECT_EQ(lines[0].top, 20);
    EXPECT_EQ(lines[0].right, 30);
    EXPECT_EQ(lines[0].bottom, 42);
    EXPECT_EQ(lines[1].left, 12);
    EXPECT_EQ(lines[1].bottom, 70);
    EXPECT_EQ(lines[2].right, 50);
}

TEST(TextFieldWrapper, RoiIsTheBoundingRectangleOfTheSymbols) {
    CRecognizedTextFieldSDK field;
    // A field without symbols gives a zero rectangle.
    EXPECT_EQ(field.getRoiBySymbolsPosition().right, 0);
    addLine(field, {symbol('A', {10, 20, 18, 40}), symbol('B', {20, 15, 30, 42})});
    addLine(field, {symbol('C', {5, 50, 9, 60})});
    tagRECT const roi = field.getRoiBySymbolsPosition();
    // Each side may come from a different symbol: left 5 and bottom 60 from C, top 15 and right 30
    // from B.
    EXPECT_EQ(roi.left, 5);
    EXPECT_EQ(roi.top, 15);
    EXPECT_EQ(roi.right, 30);
    EXPECT_EQ(roi.bottom, 60);
}

TEST(TextFieldWrapper, WorksAtTheFourByteAlignmentOfRecordArrays) {
    // Every second field of an array sits at a 4-byte boundary only; no member may be bound at a
    // wider alignment (the sanitizer build checks).
    auto* fields = new CRecognizedTextFieldSDK[2];
    CRecognizedTextFieldSDK& field = fields[1];
    field.set(std::string("AB"), 1049, static_cast<eVisualFieldType>(25));
    field.setMask("AA");
    field.addString("C", 1, nullptr);
    fields[0] = field;
    // The field is shortened after it was copied, so fields[0] must still have both lines at the
    // end. The text is then built from the one remaining line and no longer contains C.
    field.resize(1);
    EXPECT_EQ(field.generateTextFromSymbols(), 0);
    EXPECT_EQ(text(field), std::string("AB\0", 3));
    EXPECT_EQ(fields[0].StringsCount, 2);
    delete[] fields;
}

// The buffers that the wrapper allocates must be of the kind the container model releases.
TEST(TextFieldWrapper, BuiltFieldCanBeReleasedByTheContainerModel) {
    auto* field = new CRecognizedTextFieldSDK;
    field->set(std::string("AB"), 1049, static_cast<eVisualFieldType>(25));
    field->setMask("AA");
    // Delete() works on the base record, so the wrapper's own members play no part in the release.
    auto* record = static_cast<TDocVisualExtendedField*>(field);
    common::container::Delete(*record);
    // The pointers must be null by now, or the delete at the end would release the same buffers
    // again.
    EXPECT_EQ(ptr(record->StringsResult), nullptr);
    EXPECT_EQ(ptr(record->Buf_Text), nullptr);
    delete field;
}

}  // namespace
