// Letter case of recognised text: the three modes on UTF-8 text and on a hand-built recognised
// text field, in the language of the text (Turkish and Russian rules from the C library's
// locale data).
#include "common/strings/transform/field_transform.h"

#include <gtest/gtest.h>

#include "language_test_support.h"
#include "legacy/recognized_text_field_sdk.h"

namespace {

using common::fieldtransform::changeRegister;
using paravon_test::LanguageTablesTest;

// Drives both overloads of changeRegister through case tables. The text overload gets the language
// as an argument, edits the string in place and returns a status, while the field overload takes
// the language from the field and rewrites the symbol codes of its candidates. For the latter,
// makeField builds the input and candidates turns one candidate slot back into a single text, so
// that a case needs just one expected string.
constexpr int kEnglish = 1033;
constexpr int kRussian = 1049;
constexpr int kTurkish = 1055;

// Plain numbers let the tables also ask for modes such as 4 and 5, for which the text is expected
// to come back unchanged.
eTextPostProcessing mode(int value) {
    return static_cast<eTextPostProcessing>(value);
}

class FieldTransform : public LanguageTablesTest {
protected:
    void SetUp() override {
        // gtest calls just this override, so the base preparation has to be called from here.
        LanguageTablesTest::SetUp();
        serveFixtures({"LanguageNames.json"});
    }
};

TEST_F(FieldTransform, ModesOnUtf8Text) {
    struct Case {
        const char* text;
        int lcid;
        int mode;
        const char* changed;
    };
    const Case cases[] = {
        {"north-west wind^speed", kEnglish, 3, "North-West Wind^Speed"},
        {"NORTH wIND", kEnglish, 3, "North Wind"},
        {"istanbul", kTurkish, 1, "\xC4\xB0STANBUL"},
        {"ISPARTA", kTurkish, 2, "\xC4\xB1sparta"},
        {"\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", kRussian, 1,
         "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90"},
        {"iz-mIr", kTurkish, 3, "\xC4\xB0z-M\xC4\xB1r"},
        {"Mixed Case", kEnglish, 0, "Mixed Case"},
        {"Mixed Case", kEnglish, 4, "Mixed Case"},
        {"", kEnglish, 1, ""},
        {"bad \xC3 byte", kEnglish, 1, "bad \xC3 byte"},  // not UTF-8: left as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(changeRegister(text, c.lcid, mode(c.mode)), 0);
        EXPECT_EQ(text, c.changed);
    }
}

// A field with one line per text; each symbol gets the character and, as second candidate, the
// same character again.
CRecognizedTextFieldSDK makeField(int lcid, std::vector<std::wstring> const& lines) {
    CRecognizedTextFieldSDK field;
    for (auto const& line : lines) {
        // addString appends, so the new line sits at StringsCount - 1; an empty text still adds a
        // line, one without symbols.
        field.addString(static_cast<int>(line.size()));
        TStringResultSDK& added = field.StringsResult[field.StringsCount - 1];
        for (size_t i = 0; i < line.size(); ++i) {
            added.StringResult[i].CandidatesCount = 2;
            added.StringResult[i].ListOfCandidates[0].SymbolCode = static_cast<uint32_t>(line[i]);
            added.StringResult[i].ListOfCandidates[1].SymbolCode = static_cast<uint32_t>(line[i]);
            // A slot past CandidatesCount is never touched.
            added.StringResult[i].ListOfCandidates[2].SymbolCode = 'q';
        }
    }
    field.wLCID = static_cast<uint16_t>(lcid);
    return field;
}

// Each line ends with a bar, so an empty one still shows: "" and "a" in upper case read "|A|". The
// slot is read without regard to CandidatesCount, which lets the test look at slot 2.
std::wstring candidates(CRecognizedTextFieldSDK const& field, int slot) {
    std::wstring text;
    for (int i = 0; i < field.StringsCount; ++i) {
        TStringResultSDK const& line = field.StringsResult[i];
        for (uint32_t k = 0; k < line.SymbolsCount; ++k) {
            text += static_cast<wchar_t>(line.StringResult[k].ListOfCandidates[slot].SymbolCode);
        }
        text += L'|';
    }
    return text;
}

TEST_F(FieldTransform, ModesOnRecognisedField) {
    struct Case {
        const char* name;
        int lcid;
        int mode;
        std::vector<std::wstring> lines;
        std::wstring changed;
    };
    const Case cases[] = {
        // After "^" and " " a word starts; after "-" it does not.
        {"capitalised", kEnglish, 3, {L"north-west wind^speed", L"aB"}, L"North-west Wind^Speed|Ab|"},
        {"upper Turkish", kTurkish, 1, {L"iz"}, L"\u0130Z|"},
        {"lower Turkish", kTurkish, 2, {L"IZ"}, L"\u0131z|"},
        {"upper Russian", kRussian, 1, {L"\u0436i"}, L"\u0416I|"},
        {"other mode", kEnglish, 5, {L"aB"}, L"aB|"},
        {"empty line", kEnglish, 1, {L"", L"a"}, L"|A|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecognizedTextFieldSDK field = makeField(c.lcid, c.lines);
        changeRegister(field, mode(c.mode));
        EXPECT_EQ(candidates(field, 0), c.changed);
        EXPECT_EQ(candidates(field, 1), c.changed);
        // Slot 2 lies beyond the two counted candidates; had upper-casing reached it, a 'Q' would
        // appear.
        for (wchar_t ch : candidates(field, 2)) {
            EXPECT_TRUE(ch == L'q' || ch == L'|');
        }
    }

    CRecognizedTextFieldSDK empty;
    changeRegister(empty, mode(1));
    EXPECT_EQ(empty.StringsCount, 0);
}

}  // namespace
