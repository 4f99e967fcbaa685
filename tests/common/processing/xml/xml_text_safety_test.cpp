// Result documents stay well-formed whatever text the records hold: records of every kind that
// carries text, filled with random control characters, broken UTF-8, encoded and lone surrogates
// and markup, are written and read back by xmllint and by Python's XML parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/container/records_checks.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/container/vendor_enums.h"
#include "common/strings/xml_text.h"
#include "xml_test_support.h"

namespace {

// Pieces random texts are made of: each one alone breaks a document written as it is.
std::string randomText(std::mt19937& random) {
    // Valid sequences and plain characters are mixed in so that bad bytes meet good neighbours.
    // Neighbouring pieces can also join: the cut E2 82 followed by 80 makes a valid three-byte
    // character. No piece holds a zero byte, so strlen and the zero-terminated copies made below
    // see the whole text.
    static const std::vector<std::string> pieces = {"\x01",
                                                    "\x08",
                                                    "\x0B",
                                                    "\x0C",
                                                    "\x1F",
                                                    "\x7F",
                                                    "\x80",
                                                    "\xBF",
                                                    "\xC0\xAF",
                                                    "\xE9",
                                                    "\xFF",
                                                    "\xED\xA0\x80",      // an encoded high surrogate
                                                    "\xED\xBF\xBF",      // an encoded low surrogate
                                                    "\xEF\xBF\xBE",      // U+FFFE
                                                    "\xF4\x90\x80\x80",  // beyond U+10FFFF
                                                    "\xE2\x82",          // a cut sequence
                                                    "\xC3\xA9",
                                                    "\xE2\x82\xAC",
                                                    "\xF0\x9F\x98\x80",
                                                    "]]>",
                                                    "<",
                                                    "&",
                                                    "\"",
                                                    "'",
                                                    "\t",
                                                    "\r",
                                                    "\n",
                                                    "a",
                                                    " "};
    // Both ends are included, so empty texts occur as well as texts of twelve pieces.
    std::uniform_int_distribution<std::size_t> count(0, 12);
    // The upper end belongs to the range, hence size() - 1; size() itself would index past the
    // list.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    // The count is drawn once, before the first pass; each pass then draws one piece.
    for (std::size_t n = count(random); n > 0; --n) {
        text += pieces[pick(random)];
    }
    return text;
}

std::wstring randomWide(std::mt19937& random) {
    // The list mixes surrogates, noncharacters, values beyond Unicode, markup and valid
    // characters. A high surrogate may land directly before a low one and form a pair. The braced
    // 0x110000 compiles only where wchar_t can hold it, as with the 32-bit type on Linux.
    static const std::vector<wchar_t> pieces = {
        0x1,    0x1F,   0xD800,  0xDBFF,   0xDC00,
        0xDFFF, 0xFFFE, 0xFFFF,  0x110000, static_cast<wchar_t>(0x7FFFFFFF),
        0xE9,   0x20AC, 0x1F600, L'<',     L'&',
        L'a'};
    std::uniform_int_distribution<std::size_t> count(0, 10);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::wstring text;
    for (std::size_t n = count(random); n > 0; --n) {
        text += pieces[pick(random)];
    }
    return text;
}

// Owns the texts the records point at for as long as the test runs.
class Texts {
public:
    // Keeps a reference to the test's generator, so each instance continues the one random
    // sequence, and the generator must outlive it.
    explicit Texts(std::mt19937& random) : random_(random) {}
    // The pointer returned is zero-terminated and stays valid until this object is destroyed.
    char* next() {
        // Short strings keep their characters inside the string object itself, so a container that
        // moved its elements while growing would leave earlier pointers dangling.
        kept_.push_back(randomText(random_));
        return kept_.back().data();
    }
    // For names stored as arrays inside a record. The size must be at least 1, because size - 1
    // would wrap around for 0.
    void fill(char* field, std::size_t size) {
        std::string const text = randomText(random_);
        // A text has at most 12 pieces of 4 bytes, 48 bytes in all. Where the field is smaller,
        // the cut may fall inside a UTF-8 sequence, which adds one more kind of broken text.
        std::size_t const n = std::min(text.size(), size - 1);
        std::memcpy(field, text.data(), n);
        field[n] = '\0';
    }

private:
    std::mt19937& random_;
    std::deque<std::string> kept_;  // a deque never moves what it holds
};

// Holds copies, because the records, their texts and the output buffer are gone by the time the
// parsers run.
struct Written {
    std::string name;
    std::string text;
};

// Each of the 12 rounds writes 11 documents: four of recognised text, one text summary, three
// database checks, and one each for print quality, device and graphics. The 132 texts are
// collected first and then given to each parser in a single command.
TEST(XmlTextSafety, RandomRecordTextsGiveWellFormedDocuments) {
    // The fixed seed repeats the same texts on each run with the same standard library; the
    // distributions may give other numbers with a different one.
    std::mt19937 random(20240611);
    std::vector<Written> written;
    for (int round = 0; round < 12; ++round) {
        // Declared ahead of the serializer and the records, so it is destroyed after them and
        // their pointers hold for the whole round.
        Texts texts(random);
        XmlSerializerInternal serializer;
        xml_test::useFixedClock(serializer);
        // The serializer's own texts are random too. Two of them are wide strings and can carry
        // surrogates and values beyond Unicode. Unlike in the layout tests, writeInfo is left at
        // its default.
        serializer.transactionId = texts.next();
        serializer.sdkVersion = randomWide(random);
        serializer.deviceType = randomWide(random);
        serializer.deviceNumber = texts.next();
        serializer.deviceLabelSerialNumber = texts.next();
        // Calls serialize directly, because writeXml would start xmllint once for each document. A
        // failed ASSERT leaves only this lambda, so the round goes on with the next record.
        auto write = [&](char const* kind, int type, void const* payload, std::size_t length) {
            TResultContainer container = xml_test::containerOf(type, payload, static_cast<uint32_t>(length));
            std::vector<char> out;
            serializer.serialize(container, out);
            ASSERT_FALSE(out.empty()) << kind;
            // Reads up to the first zero, so it relies on the terminator that the vector form
            // appends.
            written.push_back({std::string(kind) + " " + std::to_string(round), std::string(out.data())});
        };

        // Recognised text: field names, texts, masks and symbols.
        TSymbolResult symbols[2]{};
        TStringResultSDK line{2, 0, symbols};
        TDocVisualExtendedField fields[2]{};
        for (TDocVisualExtendedField& field : fields) {
            texts.fill(field.FieldName, sizeof field.FieldName);
            field.Buf_Text = texts.next();
            // The text has no zero inside, so strlen gives its full length and the writer is
            // offered every byte.
            field.Buf_Length = static_cast<int32_t>(std::strlen(field.Buf_Text));
            field.FieldMask = texts.next();
            field.StringsCount = 1;
            field.StringsResult = &line;
        }
        TDocVisualExtendedInfo info{2, fields};
        // One record serves all four types, so each root gets the same difficult texts.
        for (int type : {ZAVO_ResultType_MRZ_OCR_Extended, ZAVO_ResultType_Visual_OCR_Extended,
                         ZAVO_ResultType_BarCodes_TextData, ZAVO_ResultType_MagneticStripe_TextData}) {
            write("recognised text", type, &info, sizeof info);
        }

        // The text summary: every text pointer of fields and values.
        TTextFieldValue values[1]{};
        values[0].value = texts.next();
        values[0].originalValue = texts.next();
        values[0].source = texts.next();
        TTextField textField{};
        textField.fieldName = texts.next();
        textField.lcidName = texts.next();
        textField.value = texts.next();
        textField.valueCount = 1;
        textField.valueList = values;
        TTextResult textResult{};
        textResult.dateFormat = texts.next();
        textResult.fieldCount = 1;
        textResult.fieldList = &textField;
        write("text summary", ZAVO_ResultType_Text, &textResult, sizeof textResult);

        // Database checks carry outside JSON, SQL and XML texts.
        TDatabaseCheck check{1, texts.next(), texts.next(), texts.next()};
        // The three database check types share one record type and are written from the same
        // texts.
        for (int type : {ZAVO_ResultType_DatabaseCheck, ZAVO_ResultType_FaceDatabaseCheck,
                         ZAVO_ResultType_FingerprintDatabaseCheck}) {
            write("database check", type, &check, sizeof check);
        }

        // The print-quality test writes each symbol's byte as a character.
        auto quality = std::make_unique<TDocMRZTestQuality>();
        // Everything starts at zero, so the writer meets no leftover counts beyond those set
        // below.
        std::memset(quality.get(), 0, sizeof(TDocMRZTestQuality));
        quality->StrCount = 1;
        quality->Strings[0].SymbolsCount = 44;
        // Zero is left out, so every symbol is a real byte. The distribution works on int because
        // the standard does not allow it for character types.
        std::uniform_int_distribution<int> byte(1, 255);
        for (TSymbolEstimation& symbol : quality->Strings[0].SymbolsEstimations) {
            symbol.CharSymbol = static_cast<char>(byte(random));
        }
        write("print quality", ZAVO_ResultType_MRZ_TestQuality, quality.get(), sizeof(TDocMRZTestQuality));

        // Device texts.
        TQuorvexDeviceProperties device{};
        device.DirectShowName = texts.next();
        device.SystemUID = texts.next();
        device.Name = texts.next();
        device.LabelSerialNumberStr = texts.next();
        write("device", ZAVO_ResultType_DeviceInfo, &device, sizeof device);

        // Graphic field names.
        TDocGraphicField graphic{};
        // The name is an array inside the record, so it is filled in place and cut to fit instead
        // of being pointed at.
        texts.fill(graphic.FieldName, sizeof graphic.FieldName);
        TDocGraphicsInfo graphics{1, &graphic};
        write("graphics", ZAVO_ResultType_Graphics, &graphics, sizeof graphics);
    }

    paravon_test::TempDir dir;
    std::string files;
    for (std::size_t i = 0; i < written.size(); ++i) {
        std::string const path = dir.file("result" + std::to_string(i) + ".xml");
        paravon_test::writeFile(path, written[i].text);
        // Each path gets a leading space and single quotes, so the list can be appended directly
        // to both commands.
        files += " '" + path + "'";
    }
    paravon_test::CommandResult const lint = paravon_test::runTool("xmllint --noout" + files + " 2>&1");
    EXPECT_TRUE(lint.ok) << lint.output.substr(0, 4000);
    // The script catches each parse error, prints the file with its reason and goes on, so it ends
    // successfully even when documents are broken. The check below therefore also requires empty
    // output. The script stands in single quotes for the shell and must not contain any itself.
    paravon_test::CommandResult const python = paravon_test::runTool(
        "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as ET\n"
        "for f in sys.argv[1:]:\n"
        "    try: ET.parse(f)\n"
        "    except Exception as e: print(f, e)\n'" +
        files + " 2>&1");
    EXPECT_TRUE(python.ok && python.output.empty()) << python.output.substr(0, 4000);
}

// The first element of that name at or below `element`, in document order.
tinyxml2::XMLElement const* firstNamed(tinyxml2::XMLElement const* element, char const* name) {
    // A null element is returned as it is, so the root of an empty document can be passed without
    // a check.
    if (element == nullptr || std::strcmp(element->Name(), name) == 0) {
        return element;
    }
    // Searches each child's whole subtree before moving to its next sibling, which gives document
    // order.
    for (tinyxml2::XMLElement const* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (tinyxml2::XMLElement const* found = firstNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Each byte stands for the character with the same number and is written as UTF-8: 0xE9 becomes C3
// A9 and 0x80 becomes C2 80. The control 0x01 is not allowed in XML and becomes the replacement
// character.
TEST(XmlTextSafety, CharSymbolBytesAreCharactersInUtf8) {
    struct Case {
        unsigned char byte;
        char const* text;
    } const cases[] = {{'A', "A"},         {0xE9, "\xC3\xA9"},     {0x80, "\xC2\x80"},
                       {0xFF, "\xC3\xBF"}, {0x01, "\xEF\xBF\xBD"}, {'<', "<"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        auto quality = std::make_unique<TDocMRZTestQuality>();
        std::memset(quality.get(), 0, sizeof(TDocMRZTestQuality));
        quality->StrCount = 1;
        // With a single symbol in a single line, the first CharSymbol in the document is the one
        // under test.
        quality->Strings[0].SymbolsCount = 1;
        // Where char is signed, 0xE9 is stored as -23. The writer has to go back to the unsigned
        // byte to reach the character expected here.
        quality->Strings[0].SymbolsEstimations[0].CharSymbol = static_cast<char>(c.byte);
        XmlSerializerInternal serializer;
        xml_test::useFixedClock(serializer);
        std::string const text = xml_test::writeXml(serializer, ZAVO_ResultType_MRZ_TestQuality,
                                                    quality.get(), sizeof(TDocMRZTestQuality));
        xml_test::Parsed parsed(text);
        ASSERT_TRUE(parsed.ok());
        tinyxml2::XMLElement const* symbol = firstNamed(parsed.root(), "CharSymbol");
        ASSERT_NE(symbol, nullptr);
        // GetText gives null for an element without text, and building a string from null is
        // undefined.
        ASSERT_NE(symbol->GetText(), nullptr);
        EXPECT_EQ(std::string(symbol->GetText()), c.text);
    }
}

// Every byte of a broken sequence gets its own replacement, so the three bytes of an encoded
// surrogate give three. A well-formed sequence for a forbidden character, such as EF BF BE, gives
// just one for the whole sequence.
TEST(XmlText, ForbiddenCharactersAndBrokenSequencesBecomeTheReplacementCharacter) {
    std::string const r = "\xEF\xBF\xBD";
    // A literal is split where a hex digit would follow an escape, since \x01b would be read as
    // one escape.
    struct Case {
        char const* name;
        std::string in;
        std::string out;
    } const cases[] = {
        {"plain text unchanged", "Ab <&> \t\r\n", "Ab <&> \t\r\n"},
        {"valid UTF-8 unchanged", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"C0 controls",
         "a\x01"
         "b\x1F",
         "a" + r + "b" + r},
        {"DEL and C1 are allowed", "\x7F\xC2\x80", "\x7F\xC2\x80"},
        {"a lone continuation byte", "a\x80z", "a" + r + "z"},
        {"a Latin-1 byte", "caf\xE9", "caf" + r},
        {"an overlong slash", "\xC0\xAF", r + r},
        {"an encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", r + r},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"a cut sequence at the end", "x\xE2\x82", "x" + r + r},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Markup characters pass unchanged here, so this function does not escape; that has to
        // happen elsewhere.
        EXPECT_EQ(common::xmltext::fromUtf8(c.in), c.out);
    }

    struct WideCase {
        char const* name;
        // The braces list characters. With parentheses, two numbers would mean a count and a
        // character.
        std::wstring in;
        std::string out;
    } const wide[] = {
        {"a pair joined", std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"a lone high surrogate", std::wstring{L'a', 0xD800, L'b'}, "a" + r + "b"},
        {"a lone low surrogate", std::wstring{0xDC00}, r},
        {"two high surrogates", std::wstring{0xD800, 0xD800, 0xDC00}, r + "\xF0\x90\x80\x80"},
        {"beyond U+10FFFF", std::wstring{static_cast<wchar_t>(0x110000)}, r},
        {"a control", std::wstring{0x1, 0xE9}, r + "\xC3\xA9"},
    };
    for (WideCase const& c : wide) {
        SCOPED_TRACE(c.name);
        // A pair is joined into one character: D83D and DE00 give U+1F600. A high surrogate
        // followed by another is replaced alone, and the second is still free to pair: D800, D800,
        // DC00 give one replacement and then U+10000.
        EXPECT_EQ(common::xmltext::fromWide(c.in), c.out);
    }
}

}  // namespace
