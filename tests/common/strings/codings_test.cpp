// Compression and text codings of StringUtils, checked against Python's zlib, gzip, urllib and
// codecs: byte-equal zlib streams, refused foreign or damaged streams, the inflate cap, hex,
// percent-encoding and UTF-16 with its one-byte fallback.
#include "common/strings/string_utils.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/tools.h"

namespace {

using common::StringUtils;
using paravon_test::toBytes;

constexpr const char* kPython = "/usr/bin/python3";

// Runs a Python script with the inputs written to `dir` beforehand; the script writes its
// results next to them.
void runPython(const paravon_test::TempDir& dir, const std::string& script) {
    paravon_test::writeFile(dir.file("script.py"), script);
    const auto result =
        paravon_test::runTool(std::string(kPython) + " " + dir.file("script.py") + " " + dir.path());
    // A failure here leaves only this helper. The calling test goes on and has to check the result
    // files it reads.
    ASSERT_TRUE(result.ok) << result.output;
}

std::vector<unsigned char> readBytes(const std::string& path) {
    return toBytes(paravon_test::readFile(path));
}

std::vector<unsigned char> sampleText(std::size_t size) {
    const std::string words = "passport surname given names nationality date of birth ";
    std::vector<unsigned char> text(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Steps through the 55 characters of words by seven and slips one further every 13 bytes,
        // so the text compresses well without simply repeating after 55 bytes. Byte 0 is p, byte 1
        // is t (index 7), and byte 13 is i (92 % 55 = 37).
        text[i] = static_cast<unsigned char>(words[(i * 7 + i / 13) % words.size()]);
    }
    return text;
}

std::vector<unsigned char> noise(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        // The unsigned arithmetic wraps at 32 bits, and the fixed start value gives the same bytes
        // in each run; the first is 0x05. The top byte is taken because the low bits of such a
        // generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// Levels 1-9 and the default give the very bytes Python's zlib.compress gives. Stored blocks
// (level 0) are cut to fit the output buffer, which differs between the two callers, so there
// Python must read our stream back instead.
TEST(Zip, CompressionIsByteEqualToPythonZlib) {
    // Three kinds of input: a few bytes, repetitive text longer than deflate's 32 KiB window, and
    // noise that hardly compresses.
    const std::vector<std::vector<unsigned char>> inputs = {toBytes("abc"), sampleText(200000), noise(70000)};
    paravon_test::TempDir dir;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        paravon_test::writeFile(dir.file("in" + std::to_string(i)), inputs[i]);
        paravon_test::writeFile(dir.file("stored" + std::to_string(i)), StringUtils::ToZip(inputs[i], 0));
    }
    runPython(dir,
              "import sys, zlib\n"
              "d = sys.argv[1]\n"
              "for i in range(3):\n"
              "    data = open(f'{d}/in{i}', 'rb').read()\n"
              "    for level in (-1, 1, 6, 9):\n"
              "        open(f'{d}/out{i}_{level}', 'wb').write(zlib.compress(data, level))\n"
              "    open(f'{d}/back{i}', 'wb').write(zlib.decompress(open(f'{d}/stored{i}', 'rb').read()))\n"
              "open(f'{d}/empty', 'wb').write(zlib.compress(b''))\n");

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<unsigned char>& input = inputs[i];
        const std::string asString(input.begin(), input.end());
        for (const int level : {-1, 1, 6, 9}) {
            SCOPED_TRACE("input " + std::to_string(i) + " level " + std::to_string(level));
            const auto expected =
                readBytes(dir.file("out" + std::to_string(i) + "_" + std::to_string(level)));
            // ToZip reports failure by an empty result, so an empty reference would let a failure
            // on both sides pass as a match.
            ASSERT_FALSE(expected.empty());
            const std::string expectedString(expected.begin(), expected.end());
            EXPECT_EQ(StringUtils::ToZip(input, level), expected);
            EXPECT_EQ(StringUtils::ToZip(input.data(), input.size(), level), expectedString);
            EXPECT_EQ(StringUtils::ToZip(asString, level), expectedString);
            EXPECT_EQ(StringUtils::FromZip(expected), input);
        }
        SCOPED_TRACE("input " + std::to_string(i) + " level 0");
        EXPECT_EQ(readBytes(dir.file("back" + std::to_string(i))), input);
        EXPECT_EQ(StringUtils::FromZip(StringUtils::ToZip(asString, 0)), asString);
    }

    // An empty string still makes a stream, which decodes to nothing.
    const std::string emptyStream = StringUtils::ToZip(std::string(), -1);
    // The string form differs here from the vector form, which gives an empty result for empty
    // input, as the next test shows.
    EXPECT_EQ(toBytes(emptyStream), readBytes(dir.file("empty")));
    EXPECT_EQ(StringUtils::FromZip(emptyStream), "");
}

TEST(Zip, RefusesWhatIsNotOneWholeZlibStream) {
    const std::vector<unsigned char> data = sampleText(100000);
    const std::vector<unsigned char> stream = StringUtils::ToZip(data, 6);
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("data"), data);
    runPython(dir,
              "import sys, zlib, gzip\n"
              "d = sys.argv[1]\n"
              "data = open(f'{d}/data', 'rb').read()\n"
              "raw = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
              "open(f'{d}/raw', 'wb').write(raw.compress(data) + raw.flush())\n"
              "open(f'{d}/gzip', 'wb').write(gzip.compress(data))\n");

    std::vector<unsigned char> damaged = stream;
    // Flips four bits in the middle of the compressed data. The change to badCheck touches only
    // the last byte, part of the Adler-32 value: there the data still inflates in full, and only
    // the check at the end can refuse it.
    damaged[damaged.size() / 2] ^= 0x55;
    std::vector<unsigned char> badCheck = stream;
    badCheck.back() ^= 1;

    struct Case {
        const char* name;
        std::vector<unsigned char> input;
    };
    // Raw deflate lacks the zlib header and gzip has a different one, so both must be refused
    // though the data inside is sound. A stream short of a single byte is refused too, since its
    // check value is then incomplete.
    const Case cases[] = {
        {"first half", std::vector<unsigned char>(stream.begin(), stream.begin() + stream.size() / 2)},
        {"all but the last byte", std::vector<unsigned char>(stream.begin(), stream.end() - 1)},
        {"damaged", damaged},
        {"wrong Adler-32", badCheck},
        {"plain text", toBytes("hello, not compressed")},
        {"raw deflate", readBytes(dir.file("raw"))},
        {"gzip", readBytes(dir.file("gzip"))},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refusal shows as an empty result in the three forms, not as an exception. A caller
        // cannot tell it from a stream of empty data, which also decodes to nothing.
        EXPECT_TRUE(StringUtils::FromZip(c.input).empty());
        EXPECT_TRUE(StringUtils::FromZip(c.input.data(), c.input.size()).empty());
        EXPECT_EQ(StringUtils::FromZip(std::string(c.input.begin(), c.input.end())), "");
    }

    // Bytes after the end of a complete stream are ignored and do not count as damage.
    std::vector<unsigned char> trailing = stream;
    trailing.insert(trailing.end(), {'x', 'y', 'z'});
    EXPECT_EQ(StringUtils::FromZip(trailing), data);
    EXPECT_EQ(StringUtils::FromZip(nullptr, 10), "");
    EXPECT_TRUE(StringUtils::ToZip(std::vector<unsigned char>(), 6).empty());
    EXPECT_EQ(StringUtils::ToZip(nullptr, 10, 6), "");
    EXPECT_TRUE(StringUtils::ToZip(data, 10).empty());  // no such level
}

// 16 MiB of zeros compress to about 16 KiB; with a cap the stream is refused as soon as it
// would pass it.
TEST(Zip, CappedInflateRefusesLargerOutput) {
    const std::vector<unsigned char> zeros(16u << 20, 0);
    const std::vector<unsigned char> bomb = StringUtils::ToZip(zeros, 9);
    ASSERT_LT(bomb.size(), 20000u);

    EXPECT_TRUE(StringUtils::FromZip(bomb, 1u << 20).empty());
    // The cap is inclusive: 16777215 is refused, while 16777216, the exact size of the output,
    // passes. A refused stream gives nothing back, not the part that would have fitted.
    EXPECT_TRUE(StringUtils::FromZip(bomb, zeros.size() - 1).empty());
    EXPECT_EQ(StringUtils::FromZip(bomb, zeros.size()), zeros);
    EXPECT_EQ(StringUtils::FromZip(bomb.data(), bomb.size(), 4096), "");
    EXPECT_EQ(StringUtils::FromZip(bomb.data(), bomb.size(), zeros.size()).size(), zeros.size());
}

TEST(Hex, BytesAndValues) {
    EXPECT_EQ(StringUtils::ToHexStr(std::string("\x0a\xff", 2)), "0AFF");
    EXPECT_EQ(StringUtils::ToHexStr(std::string()), "");
    EXPECT_EQ(StringUtils::ToHexStr(std::string("\0\x10", 2)), "0010");
    // For a number the flag changes only the case of the digits; the prefix keeps its small x and
    // the width stays eight. The byte forms write two digits per byte without a prefix.
    EXPECT_EQ(StringUtils::ToHexStr(255u, true), "0x000000FF");
    EXPECT_EQ(StringUtils::ToHexStr(255u, false), "0x000000ff");
    EXPECT_EQ(StringUtils::ToHexStr(0xDEADBEEFu, true), "0xDEADBEEF");
    EXPECT_EQ(StringUtils::ToHexStr(0u, false), "0x00000000");
    const std::vector<unsigned char> bytes = {0x00, 0xab, 0x5c};
    EXPECT_EQ(StringUtils::ToHexStr(bytes, true), "00AB5C");
    EXPECT_EQ(StringUtils::ToHexStr(bytes, false), "00ab5c");

    struct Case {
        const char* hex;
        std::string bytes;
    };
    // An empty result stands both for a refusal and for empty input. "0aff" and "0A F" have an
    // even length, so there it is the characters that are refused.
    const Case cases[] = {
        {"0AFF", std::string("\x0a\xff", 2)},
        {"", ""},
        {"00", std::string(1, '\0')},
        {"0aff", ""},  // lower case is refused
        {"0AF", ""},   // odd length
        {"0AFG", ""},  // not a digit: the whole result is empty
        {"0A F", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(StringUtils::FromHexStr(c.hex), c.bytes);
    }
}

TEST(Url, EncodeMatchesPythonQuoteAndDecodesBack) {
    std::string text;
    for (int c = 1; c < 128; ++c) {
        text.push_back(static_cast<char>(c));
    }
    text += "Ünïcødé Москва 東京 \xf0\x9f\x98\x80";
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("text"), text);
    // safe='' matters: by default quote leaves the slash alone, but urlEncode must write it as
    // %2F.
    runPython(
        dir,
        "import sys, urllib.parse\n"
        "d = sys.argv[1]\n"
        "open(f'{d}/quoted', 'w').write(urllib.parse.quote(open(f'{d}/text', 'rb').read(), safe=''))\n");
    const std::string encoded = StringUtils::urlEncode(text);
    EXPECT_EQ(encoded, paravon_test::readFile(dir.file("quoted")));
    EXPECT_EQ(StringUtils::urlDecode(encoded), text);
    // A blank is written as %20, although urlDecode also reads a plus sign as a blank.
    EXPECT_EQ(StringUtils::urlEncode("a-b.c_d~e f"), "a-b.c_d~e%20f");
}

TEST(Url, DecodeReadsEscapesTheWayStrtollDoes) {
    struct Case {
        const char* text;
        std::string decoded;
    };
    // The two characters after the percent sign are read as a base 16 number with strtoll's
    // leniency: 4G gives 4, and -1 gives minus one, whose low 8 bits are 0xff. With fewer than two
    // characters left the rest is copied as it stands, so the plus in x%+ does not become a blank.
    // The percent sign decoded from %25 does not start a new escape.
    const Case cases[] = {
        {"a+b", "a b"},
        {"%41%42", "AB"},
        {"%e9", "\xe9"},
        {"%4G", "\x04"},                // reading stops at the bad character
        {"%GG", std::string(1, '\0')},  // no digit reads as 0
        {"%-1", "\xff"},                // a sign is read as strtoll reads it; the low 8 bits stay
        {"ab%4", "ab%4"},               // an escape cut short stays as it is
        {"ab%", "ab%"},
        {"x%+", "x%+"},  // and so does what follows it
        {"100%25", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringUtils::urlDecode(c.text), c.decoded);
    }
}

TEST(Utf16, MatchesPythonUtf16LeBothWays) {
    const std::string text = "MRZ <<< Ünïcødé Москва 東京 \xf0\x9f\x98\x80 end";
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("text"), text);
    runPython(dir,
              "import sys\n"
              "d = sys.argv[1]\n"
              "open(f'{d}/utf16', 'wb').write(open(f'{d}/text', "
              "'rb').read().decode('utf-8').encode('utf-16-le'))\n");
    const std::vector<unsigned char> units = readBytes(dir.file("utf16"));
    EXPECT_EQ(StringUtils::To2ByteVector(text), units);
    EXPECT_EQ(StringUtils::From2ByteVector(units), text);

    // A character above U+FFFF is a surrogate pair.
    const std::vector<unsigned char> pair = {0x3d, 0xd8, 0x00, 0xde};
    EXPECT_EQ(StringUtils::To2ByteVector("\xf0\x9f\x98\x80"), pair);
    EXPECT_EQ(StringUtils::From2ByteVector(pair), "\xf0\x9f\x98\x80");
    EXPECT_TRUE(StringUtils::To2ByteVector("").empty());
}

TEST(Utf16, BadInputInEachDirection) {
    // A byte that does not occur in UTF-8, a stray continuation byte, a character cut short and an
    // overlong form of the slash. This direction throws, while the other one falls back to single
    // bytes.
    for (const char* bad : {"\xff", "ab\x80", "\xe2\x82", "\xc0\xaf"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        EXPECT_THROW(StringUtils::To2ByteVector(bad), std::range_error);
    }

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string text;
    };
    // When the units are not valid UTF-16, the result is the low byte of each unit: 0xD800 gives a
    // NUL and 0xD83D gives 0x3d, the equals sign. An odd last byte is dropped when the whole units
    // before it are valid, but the fallback keeps it, as the c in the last case shows.
    const Case cases[] = {
        {"lone high surrogate", {'a', 0, 0x00, 0xd8, 'b', 0}, std::string("a\0b", 3)},
        {"lone low surrogate", {'a', 0, 0x00, 0xdc, 'b', 0}, std::string("a\0b", 3)},
        {"high surrogate at the end", {'a', 0, 0x3d, 0xd8}, "a="},
        {"odd length, valid units", {'a', 0, 'b', 0, 'c'}, "ab"},
        {"odd length, bad units", {'a', 0, 0x00, 0xdc, 'c'}, std::string("a\0c", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StringUtils::From2ByteVector(c.bytes), c.text);
    }
}

}  // namespace
