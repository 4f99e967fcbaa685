// The machine-readable zone's measurements as JSON: symbol cells written as whole numbers, the
// capacities of rows, lines, fields and symbol estimates on both sides, counts kept as read,
// floats taken only from fractions, the character byte, the sign-extended zone format, and round
// trips of populated records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/records_mrz_json.h"
#include "common/container/records_candidates.h"
#include "common/container/records_mrz.h"

namespace {

using namespace common::container::json;

// A syntax error is reported but does not stop the caller, which then goes on with a document that
// holds no usable value. The returned document owns its values, so it must outlive any reference
// into it.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Writes without spaces and in member order, so tests that compare this text also fix the order in
// which members are written.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

template <class Record>
std::string written(const Record& record) {
    rapidjson::Document document;
    // The value lives in the local document's allocator, so it has to become text before this
    // function returns.
    return compact(ToJson(record, document.GetAllocator()));
}

// A JSON array of `count` copies of `element`.
std::string repeated(const std::string& element, int count) {
    // The separator goes before each element but the first, so no comma trails, and a count of 0
    // gives "[]".
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        text += (i == 0 ? "" : ",") + element;
    }
    return text + "]";
}

TEST(MrzJson, RowWritesCapacityLengthAndWholeCoordinates) {
    auto row = std::make_unique<SymbolRow>();
    row->length = 2;
    // Symbol cells are cut toward zero, not rounded: 12.7 becomes 12, -3.9 becomes -3, and both
    // 0.5 and -0.5 become 0. This loses the fractions for good, which matters for round trips.
    row->symbols[0] = {{12.7f, -3.9f, 0.5f, -0.5f, 1.0f, 2.0f, 3.0f, 4.0f}};
    row->symbols[1] = {{100.0f, 200.99f, 0, 0, 0, 0, 0, -1.0f}};
    // Lies past the length of 2, so it must not show up in the text.
    row->symbols[2] = {{9, 9, 9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(written(*row), R"({"maxLength":88,"length":2,"symbols":[{"boundingRect":[12,-3,0,0,1,2,3,4]},)"
                             R"({"boundingRect":[100,200,0,0,0,0,0,-1]}]})");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values that no 32-bit integer can hold need their own handling, since a plain cast of them
    // is undefined in C++. NaN is written as 0, and values too large or too small stop at the
    // nearest limit. 2147483520 is the largest float below that upper limit, so it and -2147483648
    // must pass unchanged.
    const Symbol extremes{{nan, 3e9f, -3e9f, 2147483520.0f, -2147483648.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           0}};
    EXPECT_EQ(
        written(extremes),
        R"({"boundingRect":[0,2147483647,-2147483648,2147483520,-2147483648,2147483647,-2147483648,0]})");
}

// The length is written as stored, even 100 or -1, while the array holds between 0 and 88 symbols.
// Whoever reads the JSON must go by the array's size and not by the length.
TEST(MrzJson, RowWritesNoSymbolBeyondItsCapacity) {
    struct Case {
        const char* name;
        int32_t length;
        size_t written;
    };
    const Case cases[] = {
        {"above the capacity", 100, 88}, {"at the capacity", 88, 88}, {"none", 0, 0}, {"negative", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = std::make_unique<SymbolRow>();
        row->length = c.length;
        rapidjson::Document document;
        rapidjson::Value value = ToJson(*row, document.GetAllocator());
        EXPECT_EQ(value["length"].GetInt(), c.length);
        EXPECT_EQ(value["symbols"].Size(), c.written);
    }
}

TEST(MrzJson, SymbolReadsNumbersOfAnyForm) {
    struct Case {
        // The record starts with 7 in each place, so a 7 in the expected values means that the
        // reader left the place alone.
        const char* name;
        const char* json;
        float expected[8];
    };
    const Case cases[] = {
        {"two numbers", R"({"boundingRect":[1,2.5]})", {1.0f, 2.5f, 7, 7, 7, 7, 7, 7}},
        {"ten numbers", R"({"boundingRect":[1,2,3,4,5,6,7,8,9,10]})", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"negative and large",
         R"({"boundingRect":[-4,4294967296,1e2]})",
         {-4, 4294967296.0f, 100, 7, 7, 7, 7, 7}},
        {"no numbers keep their place", R"({"boundingRect":["1",null,{},3]})", {7, 7, 7, 3, 7, 7, 7, 7}},
        {"empty", R"({"boundingRect":[]})", {7, 7, 7, 7, 7, 7, 7, 7}},
        {"not an array", R"({"boundingRect":{"0":1}})", {7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        Symbol symbol{{7, 7, 7, 7, 7, 7, 7, 7}};
        // Each number goes to the place of its own index. In ["1",null,{},3] the first three
        // elements are skipped and the 3 lands at index 3, not at 0. Elements after the eighth are
        // ignored, and whole numbers are accepted here, even one too big for 32 bits.
        FromJson(document, symbol);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(symbol.boundingRect[i], c.expected[i]) << i;
        }
    }
}

TEST(MrzJson, RowReadsAtMostItsCapacityAndKeepsItsLength) {
    // Two more symbols than a row can hold. The maxLength of 3 in the same object has no effect on
    // reading: 88 symbols are still taken.
    const std::string symbols = repeated(R"({"boundingRect":[5]})", 90);
    rapidjson::Document document = parse(R"({"maxLength":3,"length":2,"symbols":)" + symbols + "}");
    // Guard entries behind the row show that nothing is written past its 88 symbols.
    struct Guarded {
        SymbolRow row;
        Symbol guard[2];
    };
    auto guarded = std::make_unique<Guarded>();
    FromJson(document, guarded->row);
    EXPECT_EQ(guarded->row.length, 2) << "the member's own value, not the array's length";
    for (int i = 0; i < 88; ++i) {
        ASSERT_EQ(guarded->row.symbols[i].boundingRect[0], 5.0f) << i;
    }
    // Memory from make_unique starts at zero, so a 5 here would mean that symbol 89 or 90 of the
    // input was written behind the row.
    EXPECT_EQ(guarded->guard[0].boundingRect[0], 0.0f);
    EXPECT_EQ(guarded->guard[1].boundingRect[0], 0.0f);
}

TEST(MrzJson, LineWritesAtMostItsCapacitiesAndKeepsItsCounts) {
    auto line = std::make_unique<TStrEstimation>();
    line->FieldCount = 15;
    line->SymbolsCount = 50;
    rapidjson::Document document;
    rapidjson::Value value = ToJson(*line, document.GetAllocator());
    // The claimed counts go out unchanged although the arrays stop at 12 and 44, so count and
    // array size may disagree in the JSON.
    EXPECT_EQ(value["FieldCount"].GetInt(), 15);
    EXPECT_EQ(value["Fields"].Size(), 12u);
    EXPECT_EQ(value["SymbolsCount"].GetInt(), 50);
    EXPECT_EQ(value["SymbolsEstimations"].Size(), 44u);
    // A negative count must give an empty array. Taken as unsigned, -2 would be a huge number and
    // be cut to the capacity instead.
    line->FieldCount = -2;
    line->SymbolsCount = 3;
    rapidjson::Value small = ToJson(*line, document.GetAllocator());
    EXPECT_EQ(small["Fields"].Size(), 0u);
    EXPECT_EQ(small["SymbolsEstimations"].Size(), 3u);
}

// The number of entries read follows from the array in the JSON and the capacity, not from the
// count beside it: with a FieldCount of 1 and 14 elements, 12 fields are filled and the count
// stays 1.
TEST(MrzJson, LineReadsEachArrayByItsOwnLength) {
    struct Case {
        const char* name;
        std::string json;
        int fields;   // leading fields with FieldType 4
        int symbols;  // leading symbol estimates with EDGE 4
        int32_t fieldCount;
        int32_t symbolsCount;
    };
    const Case cases[] = {
        {"no fields, symbols still read", R"({"SymbolsEstimations":[{"EDGE":4},{"EDGE":4}]})", 0, 2, 9, 9},
        {"more fields than room", R"({"FieldCount":1,"Fields":)" + repeated(R"({"FieldType":4})", 14) + "}",
         12, 0, 1, 9},
        {"more symbols than room",
         R"({"SymbolsCount":0,"SymbolsEstimations":)" + repeated(R"({"EDGE":4})", 50) + "}", 0, 44, 9, 0},
        {"empty arrays", R"({"Fields":[],"SymbolsEstimations":[]})", 0, 0, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        auto line = std::make_unique<TStrEstimation>();
        // A start value of 9 makes a missing count visible: it must stay 9 instead of being set to
        // the array's length or to 0.
        line->FieldCount = 9;
        line->SymbolsCount = 9;
        ASSERT_TRUE(FromJson(document, *line));
        EXPECT_EQ(line->FieldCount, c.fieldCount);
        EXPECT_EQ(line->SymbolsCount, c.symbolsCount);
        for (int i = 0; i < 12; ++i) {
            // The loop covers the whole capacity, so it also proves that entries past the input's
            // last element remain zero.
            EXPECT_EQ(line->Fields[i].FieldType, i < c.fields ? 4u : 0u) << i;
        }
        for (int i = 0; i < 44; ++i) {
            EXPECT_EQ(line->SymbolsEstimations[i].EDGE, i < c.symbols ? 4u : 0u) << i;
        }
    }
}

// A float member is taken only from a number written with a fraction or exponent. The whole number
// 2 and the string "2.0" leave the old 7 in place, unlike boundingRect, whose reader accepts whole
// numbers too.
TEST(MrzJson, FloatsOnlyFromFractions) {
    struct Case {
        const char* json;
        float expected;
    };
    const Case cases[] = {{R"({"SizeErrorAlignWithPrev":2})", 7.0f},
                          {R"({"SizeErrorAlignWithPrev":2.0})", 2.0f},
                          {R"({"SizeErrorAlignWithPrev":-2.5e-1})", -0.25f},
                          {R"({"SizeErrorAlignWithPrev":"2.0"})", 7.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        rapidjson::Document document = parse(c.json);
        TSymbolEstimation symbol{};
        symbol.SizeErrorAlignWithPrev = 7.0f;
        ASSERT_TRUE(FromJson(document, symbol));
        EXPECT_EQ(symbol.SizeErrorAlignWithPrev, c.expected);
    }
    TSingleRect rect{1, 2, 3, 4};
    // The writer adds ".0" to whole values. Without it the reader would skip them, and a record
    // could not read back its own output.
    EXPECT_EQ(written(rect), R"({"Left":1.0,"Top":2.0,"Right":3.0,"Bottom":4.0})");
}

TEST(MrzJson, CharacterByteTravelsAsUnsignedNumber) {
    TSymbolEstimation symbol{};
    symbol.CharSymbol = '<';
    rapidjson::Document document;
    EXPECT_EQ(ToJson(symbol, document.GetAllocator())["CharSymbol"].GetUint(), 60u);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        TSymbolEstimation high{};
        high.CharSymbol = static_cast<char>(byte);
        const std::string text = written(high);
        rapidjson::Document back = parse(text);
        // The byte is sign-extended to 32 bits before it is written as unsigned: 0x80 is -128 as a
        // signed char and comes out as 4294967168, which is 4294967040 + 128.
        EXPECT_EQ(back["CharSymbol"].GetUint(), 4294967040u + static_cast<unsigned>(byte));
        TSymbolEstimation read{};
        ASSERT_TRUE(FromJson(back, read));
        // Only the low byte is kept on reading, which undoes the sign extension.
        EXPECT_EQ(static_cast<unsigned char>(read.CharSymbol), byte);
    }
    // 316 is 256 + 60, so its low byte is 60, the code of '<'. Large values are cut and not
    // refused.
    rapidjson::Document wide = parse(R"({"CharSymbol":316})");
    TSymbolEstimation read{};
    ASSERT_TRUE(FromJson(wide, read));
    EXPECT_EQ(read.CharSymbol, '<');
}

TEST(MrzJson, TestedFieldKeepsLowHalves) {
    // 70000 does not fit 16 bits and is cut to 70000 - 65536 = 4464. The -1 is not accepted as an
    // unsigned number, so FieldLength keeps its 9 instead of becoming 65535.
    rapidjson::Document document = parse(R"({"FieldPos":70000,"FieldLength":-1,"TEST_RESULT":2})");
    TTestTextField field{};
    field.FieldLength = 9;
    ASSERT_TRUE(FromJson(document, field));
    EXPECT_EQ(field.FieldPos, 4464);
    EXPECT_EQ(field.FieldLength, 9);
    EXPECT_EQ(field.TEST_RESULT, 2u);
}

// An empty object counts as no input, just like an array, a scalar or null, and an object wrapped
// in an array is not unwrapped. Each record starts with a 3 that has to survive. The result is
// checked only for the types where the test expects false.
TEST(MrzJson, ReadersRefuseWhatIsNoFilledObject) {
    for (const char* json : {"{}", "[]", "[{\"length\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        Symbol symbol{{3}};
        FromJson(document, symbol);
        EXPECT_EQ(symbol.boundingRect[0], 3.0f);
        auto row = std::make_unique<SymbolRow>();
        row->length = 3;
        FromJson(document, *row);
        EXPECT_EQ(row->length, 3);
        TTestTextField field{3, 0, 0, 0, 0, 0};
        EXPECT_FALSE(FromJson(document, field));
        EXPECT_EQ(field.TEST_RESULT, 3u);
        TSymbolEstimation estimation{};
        estimation.EDGE = 3;
        EXPECT_FALSE(FromJson(document, estimation));
        EXPECT_EQ(estimation.EDGE, 3u);
        TSingleRect rect{3, 0, 0, 0};
        EXPECT_FALSE(FromJson(document, rect));
        EXPECT_EQ(rect.Left, 3.0f);
        auto line = std::make_unique<TStrEstimation>();
        line->CHECK_SUMS = 3;
        EXPECT_FALSE(FromJson(document, *line));
        EXPECT_EQ(line->CHECK_SUMS, 3);
        auto quality = std::make_unique<TDocMRZTestQuality>();
        quality->StrCount = 3;
        EXPECT_FALSE(FromJson(document, *quality));
        EXPECT_EQ(quality->StrCount, 3);
        auto detector = std::make_unique<TResultMRZDetector>();
        // A filled object without this member would reset it to 0, as
        // DetectorFormatIsSignExtendedAndAlwaysAssigned shows. Here the reader has to give up
        // before that assignment.
        detector->MRZFormat = 3;
        EXPECT_FALSE(FromJson(document, *detector));
        EXPECT_EQ(detector->MRZFormat, 3u);
        TChildDocInfo child{3, 3};
        FromJson(document, child);
        EXPECT_EQ(child.ID, 3u);
    }
}

TEST(MrzJson, QualityWritesAtMostThreeLines) {
    auto quality = std::make_unique<TDocMRZTestQuality>();
    quality->CHECK_SUMS = 1;
    quality->DOC_FORMAT = 2;
    quality->StrCount = 5;
    rapidjson::Document document;
    rapidjson::Value value = ToJson(*quality, document.GetAllocator());
    EXPECT_EQ(value.MemberBegin()->name.GetString(), std::string("CHECK_SUMS")) << "the writer's order";
    EXPECT_EQ(value["StrCount"].GetInt(), 5);
    // The count of 5 is written as it is, but only the three lines that exist follow it. With -1
    // the array is empty.
    EXPECT_EQ(value["Strings"].Size(), 3u);
    quality->StrCount = -1;
    EXPECT_EQ(ToJson(*quality, document.GetAllocator())["Strings"].Size(), 0u);
}

// The lines read are the smallest of three numbers: StrCount, the array's size and the capacity of
// 3. Taken as unsigned, a StrCount of -1 is 4294967295 and so sets no limit, whereas the writer
// treats the same count as no lines at all.
TEST(MrzJson, QualityReadsLinesByCountArrayAndCapacity) {
    const std::string lines = repeated(R"({"CHECK_SUMS":4})", 4);
    struct Case {
        const char* name;
        std::string json;
        bool result;
        int read;
    };
    const Case cases[] = {
        {"count 2", R"({"StrCount":2,"Strings":)" + lines + "}", true, 2},
        {"count 5", R"({"StrCount":5,"Strings":)" + lines + "}", true, 3},
        {"negative count taken as unsigned", R"({"StrCount":-1,"Strings":)" + lines + "}", true, 3},
        {"short array", R"({"StrCount":3,"Strings":[{"CHECK_SUMS":4}]})", true, 1},
        {"no lines",
         R"({"DOC_FORMAT":1,"MRZ_FORMAT":2,"TEXTUAL_FILLING":3,"CHECK_SUMS":4,"CONTRAST_PRINT":5,)"
         R"("STAIN_MRZ":6,"PRINT_POSITION":7,"SYMBOLS_PARAM":8,"StrCount":1})",
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        auto quality = std::make_unique<TDocMRZTestQuality>();
        // Without a Strings member the reader reports false.
        EXPECT_EQ(FromJson(document, *quality), c.result);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(quality->Strings[i].CHECK_SUMS, i < c.read ? 4 : 0) << i;
        }
        // False does not mean that the record is unchanged. A caller that needs the old values
        // after a failed read has to keep its own copy.
        if (!c.result) {
            EXPECT_EQ(quality->DOC_FORMAT, 1);
            EXPECT_EQ(quality->SYMBOLS_PARAM, 8);
            EXPECT_EQ(quality->StrCount, 1) << "the scalars are read before the lines are missed";
        }
    }
}

TEST(MrzJson, DetectorFormatIsSignExtendedAndAlwaysAssigned) {
    struct Case {
        uint32_t format;
        const char* text;
        // The writer goes through a signed 32-bit value to 64 bits: 2147483648 turns into
        // -2147483648, which as an unsigned 64-bit number is 18446744071562067968. Formats up to
        // 2147483647 are not affected.
        uint32_t readBack;
    };
    const Case cases[] = {
        {1, "1", 1},
        {2147483647u, "2147483647", 2147483647u},
        // Written sign-extended, such a format is no 32-bit number any more and reads back as 0.
        {2147483648u, "18446744071562067968", 0},
        {4294967295u, "18446744073709551615", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto detector = std::make_unique<TResultMRZDetector>();
        detector->MRZFormat = c.format;
        const std::string text = written(*detector);
        // Searching backwards from position 0 can match only at the start, so this tests a prefix.
        // The comma ends the number, so that an expected "1" does not match a longer number.
        EXPECT_EQ(text.rfind(std::string(R"({"MRZFormat":)") + c.text + ",", 0), 0u) << text;
        rapidjson::Document document = parse(text);
        auto back = std::make_unique<TResultMRZDetector>();
        // Neither 0 nor any of the expected values, so a reader that skipped the assignment would
        // leave 77 and fail.
        back->MRZFormat = 77;
        ASSERT_TRUE(FromJson(document, *back));
        EXPECT_EQ(back->MRZFormat, c.readBack);
    }
    rapidjson::Document missing = parse(R"({"MRZRowsNum":0,"MRZRows":[]})");
    auto detector = std::make_unique<TResultMRZDetector>();
    detector->MRZFormat = 5;
    // An empty array of rows is enough for success, and the missing format overwrites the 5 with
    // 0. Most other members in these tests keep their old value when they are missing.
    ASSERT_TRUE(FromJson(missing, *detector));
    EXPECT_EQ(detector->MRZFormat, 0u);
}

TEST(MrzJson, DetectorQuadrangleAndRows) {
    rapidjson::Document document = parse(R"({"boundingQuadrangle":[1,2.5],"MRZRowsNum":5})");
    auto detector = std::make_unique<TResultMRZDetector>();
    for (float& coordinate : detector->boundingQuadrangle) {
        coordinate = 7;
    }
    // The quadrangle and the row count are taken over before the missing rows are noticed, so the
    // record has changed although the result is false.
    EXPECT_FALSE(FromJson(document, *detector)) << "no rows";
    EXPECT_EQ(detector->boundingQuadrangle[0], 1.0f);
    EXPECT_EQ(detector->boundingQuadrangle[1], 2.5f);
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(detector->boundingQuadrangle[i], 7.0f) << i;
    }
    // The count is kept as read, above the three rows there are, so later users of the record have
    // to limit it themselves.
    EXPECT_EQ(detector->MRZRowsNum, 5);
    rapidjson::Document out;
    rapidjson::Value value = ToJson(*detector, out.GetAllocator());
    EXPECT_EQ(value["MRZRows"].Size(), 3u) << "a count above the three rows writes the three";
    // The quadrangle is written as floats with their fractions, unlike the symbols' boundingRect,
    // which is cut to whole numbers.
    EXPECT_EQ(compact(value["boundingQuadrangle"]), "[1.0,2.5,7.0,7.0,7.0,7.0,7.0,7.0]");

    // Rows are read by the array's size and the capacity alone: five elements fill three rows
    // although MRZRowsNum says 1. This differs from the lines of TDocMRZTestQuality, where the
    // count limits reading as well.
    const std::string rows = repeated(R"({"length":4})", 5);
    rapidjson::Document many = parse(R"({"MRZRowsNum":1,"MRZRows":)" + rows + "}");
    auto read = std::make_unique<TResultMRZDetector>();
    EXPECT_TRUE(FromJson(many, *read));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read->MRZRows[i].length, 4) << i;
    }
    EXPECT_EQ(read->MRZRowsNum, 1);
}

TEST(MrzJson, PopulatedRecordsRoundTrip) {
    auto quality = std::make_unique<TDocMRZTestQuality>();
    quality->DOC_FORMAT = 2;
    quality->MRZ_FORMAT = 3;
    quality->TEXTUAL_FILLING = 1;
    quality->CHECK_SUMS = 1;
    quality->CONTRAST_PRINT = 0;
    quality->STAIN_MRZ = 1;
    quality->PRINT_POSITION = -1;
    quality->SYMBOLS_PARAM = 1;
    quality->StrCount = 2;
    for (int l = 0; l < 2; ++l) {
        TStrEstimation& line = quality->Strings[l];
        line.StringAngle = 0.25f * static_cast<float>(l + 1);
        line.StringBorders = {10, 100 + 40 * l, 900, 130 + 40 * l};
        line.STRING_POSITION = 1;
        line.ErrorPOSITION = {0.5f, -1.5f, 2.0f, 0};
        line.STRINGS_DISTANCE = 1;
        line.SizeError_DISTANCE = 0.125f;
        line.STRINGS_INTERVAL = 1;
        line.SizeError_INTERVAL = -0.75f;
        line.ALIGNMENT_SYMBOLS_IN_STRING = 1;
        line.SizeError_ALIGNMENT = 3.5f;
        line.SYMBOLS_PARAM = 1;
        line.STRING_FILLING = 0;
        line.CHECK_SUMS = 1;
        line.FieldCount = 2;
        line.Fields[0] = {1, 3, 0, 9, 1, 0};
        // 65535 is the largest value 16 bits can hold, so it must come back whole and not be cut.
        line.Fields[1] = {0, 7, 9, 30, 65535, 1};
        line.SymbolsCount = 44;
        for (int s = 0; s < 44; ++s) {
            TSymbolEstimation& symbol = line.SymbolsEstimations[s];
            // Alternates a plain character with a byte above 0x7F, so that the sign-extended form
            // goes through the round trip as well.
            symbol.CharSymbol = static_cast<char>(s % 2 == 0 ? '<' : 0xD6);
            symbol.SymbolBounds = {20 * s, 100, 20 * s + 18, 130};
            symbol.SYMBOL_PARAM = 1;
            symbol.EDGE = static_cast<uint32_t>(s);
            symbol.SizeErrorAlignWithPrev = 0.5f;
            symbol.SizeErrorIntervWithNext = -2.25f;
            // Above the signed 32-bit maximum of 2147483647, so reading or writing it as signed
            // would change it.
            symbol.SYMBOL_SIZE = 4000000000u;
            // Has no exact binary form, so the text must carry enough digits to give back the same
            // float.
            symbol.SizeErrorSymbolWidth = 1e-3f;
        }
    }
    const std::string qualityText = written(*quality);
    rapidjson::Document qualityDocument = parse(qualityText);
    auto qualityBack = std::make_unique<TDocMRZTestQuality>();
    ASSERT_TRUE(FromJson(qualityDocument, *qualityBack));
    // Compares the two texts, so it covers what the writer puts out. A member that the writer left
    // out would not be missed here.
    EXPECT_EQ(written(*qualityBack), qualityText);

    auto detector = std::make_unique<TResultMRZDetector>();
    detector->MRZFormat = 3;
    const float quadrangle[8] = {10.5f, 20.25f, 900.0f, 20.25f, 900.0f, 130.0f, 10.5f, 130.0f};
    std::memcpy(detector->boundingQuadrangle, quadrangle, sizeof(quadrangle));
    detector->MRZRowsNum = 2;
    for (int r = 0; r < 2; ++r) {
        detector->MRZRows[r].length = 44;
        for (int s = 0; s < 44; ++s) {
            const auto x = static_cast<float>(20 * s);
            const auto y = static_cast<float>(100 + 40 * r);
            // Whole-number corners are needed here, because the writer cuts the fractions of
            // symbol cells and the byte comparison below would fail on a value like 20.5.
            detector->MRZRows[r].symbols[s] = {{x, y, x + 18, y, x + 18, y + 30, x, y + 30}};
        }
    }
    const std::string detectorText = written(*detector);
    rapidjson::Document detectorDocument = parse(detectorText);
    auto detectorBack = std::make_unique<TResultMRZDetector>();
    ASSERT_TRUE(FromJson(detectorDocument, *detectorBack));
    EXPECT_EQ(written(*detectorBack), detectorText);
    // Comparing bytes works because both records start zeroed: the symbols from index 44 on and
    // the third row are written by neither side and stay equal.
    EXPECT_EQ(std::memcmp(detectorBack.get(), detector.get(), sizeof(TResultMRZDetector)), 0)
        << "whole-number coordinates and exact fractions come back bit for bit";

    const TChildDocInfo child{4000000000u, 1};
    // An ID above 2147483647 must appear as a positive number, so it has to be written as
    // unsigned.
    EXPECT_EQ(written(child), R"({"ID":4000000000,"Processed":1})");
    rapidjson::Document childDocument = parse(written(child));
    TChildDocInfo childBack{};
    FromJson(childDocument, childBack);
    EXPECT_EQ(childBack.ID, 4000000000u);
    EXPECT_EQ(childBack.Processed, 1u);
}

}  // namespace
