// The identity-card chip block parser against blocks built by an independent Python script
// (tests/tools/make_chip_block.py: UTF-16-LE text padded with spaces, base64 by Python), the two
// code tables, and short or damaged blocks, which must answer without reading past their end.
#include "common/document/chip/chip_block_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/jsoncpp_convert.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_graphics.h"
#include "common/strings/base64.h"
#include "support/resource_tables.h"
#include "support/tools.h"

namespace {

using common::container::RclHolder;
namespace chip = common::chipparser;

struct PythonBlock {
    std::string base64;
    std::string raw;
    Json::Value expected;  // [{"type": n, "value": "..."}] in field-type order
};

// Runs the script, which leaves three files under one prefix, and reads them into strings, so the
// result does not need the temporary folder afterwards. Because a value is returned, gtest's fatal
// assertions cannot be used here: a failed run is recorded and the caller carries on.
PythonBlock makeBlock(std::string const& ethnic, std::string const& sex) {
    paravon_test::TempDir dir;
    std::string const prefix = dir.file("block");
    auto const made =
        paravon_test::runTool("/usr/bin/python3 " + std::string(PARAVON_SOURCE_DIR) +
                              "/tests/tools/make_chip_block.py " + prefix + " " + ethnic + " " + sex);
    EXPECT_TRUE(made.ok);
    return {paravon_test::readFile(prefix + ".b64"), paravon_test::readFile(prefix + ".bin"),
            common::container::jsoncpp::convert(paravon_test::readFile(prefix + ".json"))};
}

// Null unless the holder has exactly one text result, so a duplicate fails a test just as a
// missing one does. The pointer is the record's own buffer and no copy: use it only while the
// holder lives.
TDocVisualExtendedInfo const* textResult(RclHolder const& holder) {
    auto const list = holder.getRcList(ZAVO_ResultType_Visual_OCR_Extended);
    return list.size() == 1 ? static_cast<TDocVisualExtendedInfo const*>(list[0]->buffer) : nullptr;
}

std::string textOf(TDocVisualExtendedField const& field) {
    return field.Buf_Text != nullptr ? std::string(field.Buf_Text) : std::string();
}

std::string const kNames = R"({"TextFieldName": {"2": "Document Number", "3": "Date of Expiry",
    "4": "Date of Issue", "5": "Date of Birth", "11": "Nationality", "12": "Sex", "17": "Address",
    "24": "Authority", "25": "Surname And Given Names"}})";

TEST(ChipBlockParser, PythonBlockGivesNineFieldsInTypeOrder) {
    // Held in a variable until the end of the test, so that the table is in place while the parser
    // runs. The other tests serve no table and leave FieldName unchecked.
    paravon_test::ServedTables const served({{"TextFieldName.json", kNames}});
    PythonBlock block = makeBlock("01", "1");
    ASSERT_EQ(block.raw.size(), 1287u);
    ASSERT_EQ(block.expected.size(), 9u);

    RclHolder holder;
    EXPECT_EQ(chip::Parse_CHN_ID_Data(block.base64, holder), chip::kParsed);

    TDocVisualExtendedInfo const* text = textResult(holder);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->nFields, 9u);
    TResultContainer const* record = holder.getRcList(ZAVO_ResultType_Visual_OCR_Extended)[0];
    EXPECT_EQ(record->light, 0u);
    EXPECT_EQ(record->buf_length, 8u);
    EXPECT_EQ(record->list_idx, 0u);
    EXPECT_EQ(record->page_idx, 0u);

    struct Layout {
        int type;
        int lcid;
        char const* mask;
        char const* name;
    };
    // Row i describes pArrayFields[i] and expected[i] alike, so the rows must stay in ascending
    // type order. The number and the three dates have lcid 0, the five Chinese texts 2052.
    Layout const layouts[] = {
        {2, 0, "DDDDDDDDDDDDDDDDDD", "Document Number"},
        {3, 0, "{YEAR}{MONTH_DD}{DAY_DD}", "Date of Expiry"},
        {4, 0, "{YEAR}{MONTH_DD}{DAY_DD}", "Date of Issue"},
        {5, 0, "{YEAR}{MONTH_DD}{DAY_DD}", "Date of Birth"},
        {11, 2052, "{TEXT}", "Nationality"},
        {12, 2052, "{Sex_CHN}", "Sex"},
        {17, 2052, "{TEXT}", "Address"},
        {24, 2052, "{TEXT}", "Authority"},
        {25, 2052, "{TEXT}", "Surname And Given Names"},
    };
    for (unsigned i = 0; i < 9; ++i) {
        TDocVisualExtendedField const& field = text->pArrayFields[i];
        Layout const& layout = layouts[i];
        SCOPED_TRACE(layout.type);
        EXPECT_EQ(block.expected[i]["type"].asInt(), layout.type);
        EXPECT_EQ(field.wFieldType, layout.type);
        EXPECT_EQ(field.wLCID, layout.lcid);
        EXPECT_EQ(textOf(field), block.expected[i]["value"].asString());
        EXPECT_EQ(field.Buf_Length, textOf(field).size() + 1);  // the NUL is counted
        char const* const mask = field.FieldMask;  // a packed member: read it, bind no reference
        ASSERT_NE(mask, nullptr);
        EXPECT_STREQ(mask, layout.mask);
        EXPECT_STREQ(field.FieldName, layout.name);
        EXPECT_EQ(field.FieldRect.left, 800);
        EXPECT_EQ(field.FieldRect.top, 0);
        EXPECT_EQ(field.FieldRect.right, 0);
        EXPECT_EQ(field.FieldRect.bottom, 0);
        EXPECT_EQ(field.InComparison, 1);
        EXPECT_EQ(field.Validity, 0);
        EXPECT_EQ(field.StringsCount, 0u);
    }
    // Three characters followed by twelve spaces: the blanks are gone.
    EXPECT_EQ(textOf(text->pArrayFields[8]), "张三丰");
    // The chip's photo format has no decoder here: no empty graphics result stands in for it.
    EXPECT_TRUE(holder.getRcList(ZAVO_ResultType_Graphics).empty());
}

// Names are compared twice, with the literal here and with the script's own value, so the parser's
// tables and Python's must both agree with this list. Elements 4 and 5 are types 11 and 12,
// nationality and sex, by the type order.
TEST(ChipBlockParser, CodeTablesThroughTheWholeBlock) {
    struct Case {
        char const* ethnic;
        char const* sex;
        char const* ethnicName;
        char const* sexName;
    };
    // Ethnic code 57 and sex code 9 have no name: the text is empty but the field is still there,
    // which is why nFields stays nine and indices 4 and 5 stay right. Sex code 0 does have a name.
    Case const cases[] = {
        {"01", "1", "汉", "男"},   {"98", "2", "外国血统中国籍人士", "女"},
        {"57", "0", "", "未知"},   {"97", "9", "其他", ""},
        {"56", "1", "基诺", "男"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.ethnic) + "/" + c.sex);
        PythonBlock block = makeBlock(c.ethnic, c.sex);
        RclHolder holder;
        ASSERT_EQ(chip::Parse_CHN_ID_Data(block.base64, holder), chip::kParsed);
        TDocVisualExtendedInfo const* text = textResult(holder);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->nFields, 9u);
        EXPECT_EQ(textOf(text->pArrayFields[4]), c.ethnicName);
        EXPECT_EQ(textOf(text->pArrayFields[4]), block.expected[4]["value"].asString());
        EXPECT_EQ(textOf(text->pArrayFields[5]), c.sexName);
        EXPECT_EQ(textOf(text->pArrayFields[5]), block.expected[5]["value"].asString());
    }
}

TEST(ChipBlockParser, TextThatIsNoBase64IsTheBlockItself) {
    PythonBlock block = makeBlock("01", "1");
    RclHolder holder;
    // The raw block holds zero bytes, since ASCII characters take two bytes in UTF-16; a
    // std::string carries its length, so they do not cut it short. The outcome must equal that of
    // the base64 form.
    EXPECT_EQ(chip::Parse_CHN_ID_Data(block.raw, holder), chip::kParsed);
    TDocVisualExtendedInfo const* text = textResult(holder);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->nFields, 9u);
    for (unsigned i = 0; i < 9; ++i) {
        EXPECT_EQ(textOf(text->pArrayFields[i]), block.expected[i]["value"].asString());
    }
}

TEST(ChipBlockParser, ShortBlocksAnswerWithoutReadingPastTheirEnd) {
    PythonBlock const block = makeBlock("01", "1");
    struct Case {
        size_t length;
        int result;
        bool text;
    };
    // Two limits, both tested one byte to either side. With 262 bytes nothing is read and with 263
    // the text is complete; kParsed needs another 1024 bytes, so 1286 still gives kPhotoMissing
    // and 1287 is enough.
    Case const cases[] = {
        {0, chip::kBlockTooShort, false}, {6, chip::kBlockTooShort, false},
        {7, chip::kBlockTooShort, false}, {262, chip::kBlockTooShort, false},
        {263, chip::kPhotoMissing, true}, {1286, chip::kPhotoMissing, true},
        {1287, chip::kParsed, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        // Exactly the block's bytes on the heap, as base64 and as they are, so a read past the
        // end is caught by the address sanitizer.
        std::vector<std::string> inputs;
        std::string const bytes = block.raw.substr(0, c.length);
        inputs.push_back(common::base64::Encoder(bytes).toString());
        inputs.push_back(bytes);
        for (std::string& input : inputs) {
            std::string exact(input.data(), input.size());
            // Spare capacity behind the last byte would be readable memory and could hide an
            // overrun, so it is given back.
            exact.shrink_to_fit();
            RclHolder holder;
            EXPECT_EQ(chip::Parse_CHN_ID_Data(exact, holder), c.result);
            // Counts results of every type: a block that is too short leaves no record at all, and
            // a missing photo adds none for graphics.
            EXPECT_EQ(holder.getRcList().size(), c.text ? 1u : 0u);
            if (c.text) {
                TDocVisualExtendedInfo const* text = textResult(holder);
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(text->nFields, 9u);
                EXPECT_EQ(textOf(text->pArrayFields[8]), "张三丰");
            }
        }
    }
}

// The arguments after the type are a start and a length in bytes. Starting at 2 in the six bytes
// leaves four, the units of B and C; starting at 6 leaves none, which still adds a field; starting
// at 8 returns 1 and adds nothing.
TEST(ChipBlockParser, FieldsAreCutAtTheTextBlockEnd) {
    CRecognizedTextDoc doc;
    // The count of 6 is needed: without it the string would end at the first zero byte and hold
    // only "A".
    std::string textBlock = std::string("A\0B\0C\0", 6);
    // Past the end: nothing is appended.
    EXPECT_EQ(chip::processField(25, 8, 30, textBlock, doc), 1);
    EXPECT_EQ(doc.count(), 0);
    // Partly past the end: cut short. At the very end: an empty value.
    EXPECT_EQ(chip::processField(25, 2, 30, textBlock, doc), 0);
    EXPECT_EQ(chip::processField(17, 6, 30, textBlock, doc), 0);
    ASSERT_EQ(doc.count(), 2);
    EXPECT_STREQ(doc.field(0)->Buf_Text, "BC");
    EXPECT_STREQ(doc.field(1)->Buf_Text, "");
    EXPECT_EQ(doc.field(1)->Buf_Length, 1u);
}

TEST(ChipBlockParser, WideningAndTrimming) {
    // Low byte first: 20 5F is U+5F20 and 09 4E is U+4E09.
    EXPECT_EQ(chip::getWField(std::string("\x20\x5F\x09\x4E", 4)), L"张三");
    EXPECT_EQ(chip::getWField(std::string("A\0B", 3)), L"A");  // a trailing odd byte is dropped
    EXPECT_EQ(chip::getWField(""), L"");

    struct Case {
        char const* name;
        std::wstring value;
        std::string text;
    };
    // Wide values with a NUL are built with a length to keep what follows it. "A B \0 C" gives "A
    // B" without the last blank, so trimming applies to what stands before the NUL. The lone
    // surrogate becomes U+FFFD, EF BF BD in UTF-8; that literal is split because "\xBDA" would
    // take the A as another hex digit.
    Case const cases[] = {
        {"spaces and tabs at both ends", L" \t张三\t  ", "张三"},
        {"blanks only", L"      ", ""},
        {"inner blanks stay", L"A  B ", "A  B"},
        {"half of a surrogate pair", std::wstring(1, wchar_t(0xD800)) + L"A",
         "\xEF\xBF\xBD"
         "A"},
        {"a NUL ends the value", std::wstring(L"A B \0 C", 7), "A B"},
        {"a NUL first", std::wstring(L"\0AB", 3), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CRecognizedTextFieldSDK field;
        std::wstring value = c.value;
        chip::initTextField(25, value, field);
        char const* const text = field.Buf_Text;
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.text);
        // The length is in UTF-8 bytes, not characters: 张三 takes six bytes, so 7 is recorded.
        EXPECT_EQ(field.Buf_Length, c.text.size() + 1);
    }
}

// A damaged block whose text holds a NUL unit inside a field (found by fuzzing): the value ends
// there and the recorded length is that of the stored text, so copies never read past it.
TEST(ChipBlockParser, NulInsideAFieldEndsItsValue) {
    std::string block =
        paravon_test::readFile(std::string(PARAVON_TEST_DATA_DIR) + "/chip-block-nul-in-field.b64");
    ASSERT_EQ(block.size(), 1085u);
    RclHolder holder;
    // 1085 base64 characters decode to at most 813 bytes, short of the 1287 a whole block needs,
    // hence kPhotoMissing although the text is there.
    EXPECT_EQ(chip::Parse_CHN_ID_Data(block, holder), chip::kPhotoMissing);
    TDocVisualExtendedInfo const* text = textResult(holder);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->nFields, 9u);
    for (unsigned i = 0; i < text->nFields; ++i) {
        SCOPED_TRACE(i);
        // Packed members: read them, bind no reference.
        char const* const stored = text->pArrayFields[i].Buf_Text;
        uint32_t const length = text->pArrayFields[i].Buf_Length;
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(length, std::strlen(stored) + 1);
    }
}

TEST(ChipBlockParser, CodeTables) {
    struct Case {
        char const* code;
        std::wstring sex;
        std::wstring ethnic;
    };
    // The same code goes to both tables. Sex codes match as written, so "1" has a name and "01"
    // has none, while the nationality table takes "1" and "01" alike. 57, 96 and 99 lie just
    // outside the named nationality codes, and "x1" is not read as 1.
    Case const cases[] = {
        {"0", L"未知", L""},
        {"1", L"男", L"汉"},
        {"2", L"女", L"蒙古"},
        {"01", L"", L"汉"},
        {"98", L"", L"外国血统中国籍人士"},
        {"57", L"", L""},
        {"96", L"", L""},
        {"99", L"", L""},
        {"x1", L"", L""},
        {"", L"", L""},
        {"9", L"", L"布依"},
        {"55", L"", L"珞巴"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(chip::getSex(c.code), c.sex);
        EXPECT_EQ(chip::getNationality(c.code), c.ethnic);
    }
}

}  // namespace
