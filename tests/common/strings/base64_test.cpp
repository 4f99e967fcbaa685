// Base64 encoder and decoder: RFC 4648 vectors, agreement with Python's base64 module and the
// coreutils base64 tool, the decoder's status codes, and the output cache rules.
#include "common/strings/base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/tools.h"

namespace {

using common::Base64Rfc4648;
using common::base64::Decoder;
using common::base64::Encoder;
using paravon_test::fromHex;
using paravon_test::toBytes;

// An absolute path, so the interpreter does not depend on PATH. The test that uses it asserts that
// the run succeeded instead of skipping, so Python has to be present there.
constexpr const char* kPython = "/usr/bin/python3";

// The two alphabets are compared at positions 62 and 63, where they differ. Going from Standard to
// UrlSafe and back shows that setOptions replaces both characters and kind() each time, with
// nothing left over from the previous choice.
TEST(Base64Rfc4648, OptionsSelectAlphabetAndKind) {
    Base64Rfc4648 record;
    EXPECT_EQ(record.kind(), 1);
    EXPECT_EQ(record.options(), Base64Rfc4648::Standard);
    EXPECT_TRUE(record.isStandartAlphabet());
    EXPECT_EQ(std::string(record.alphabet().begin(), record.alphabet().end()),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");

    record.setOptions(Base64Rfc4648::UrlSafe);
    EXPECT_EQ(record.kind(), 2);
    EXPECT_FALSE(record.isStandartAlphabet());
    EXPECT_EQ(record.alphabet()[62], '-');
    EXPECT_EQ(record.alphabet()[63], '_');

    record.setOptions(Base64Rfc4648::Standard);
    EXPECT_EQ(record.kind(), 1);
    EXPECT_EQ(record.alphabet()[62], '+');
    EXPECT_EQ(record.alphabet()[63], '/');
}

// RFC 4648 section 10, plus a group that uses the values 62 and 63.
TEST(Base64, Rfc4648VectorsBothWaysInBothAlphabets) {
    struct Case {
        std::string plain;
        std::string standard;
        std::string urlSafe;
    };
    // The plain texts of 0 to 6 bytes cover each tail length twice. In the last row fb ef be
    // splits into four 6-bit values of 62 and ff ff ff into four of 63, so a whole group consists
    // of each character that depends on the alphabet.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg=="},
        {"fo", "Zm8=", "Zm8="},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg=="},
        {"fooba", "Zm9vYmE=", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff", "+/8=", "-_8="},
        {"\xfb\xef\xbe\xff\xff\xff", "++++////", "----____"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standard);
        EXPECT_EQ(Encoder(c.plain).toString(), c.standard);
        EXPECT_EQ(Encoder(c.plain, Base64Rfc4648::UrlSafe).toString(), c.urlSafe);

        Decoder standard(c.standard);
        EXPECT_EQ(standard.toString(), c.plain);
        EXPECT_EQ(standard.lastDecodeStatus(), 0);
        Decoder urlSafe(c.urlSafe, Base64Rfc4648::UrlSafe);
        EXPECT_EQ(urlSafe.toString(), c.plain);
        EXPECT_EQ(urlSafe.lastDecodeStatus(), 0);
    }
}

// Random buffers of many lengths (short ones for every tail, long ones for the bulk loops),
// encoded by Python's base64 module.
TEST(Base64, AgreesWithPythonOnRandomBuffers) {
    // The fixed seed gives the same buffers on every run. A "-" is printed for an empty field
    // because the reading loop splits on whitespace and would otherwise lose its place. The four
    // long sizes leave 1, 2, 0 and 2 bytes after the last full group of three.
    const std::string script =
        "import base64, random\n"
        "r = random.Random(4648)\n"
        "for n in list(range(0, 70)) + [1000, 4097, 65538, 100001]:\n"
        "    b = r.randbytes(n)\n"
        "    print(b.hex() or '-', base64.b64encode(b).decode() or '-',\n"
        "          base64.urlsafe_b64encode(b).decode() or '-')\n";
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("gen.py"), script);
    const auto result = paravon_test::runTool(std::string(kPython) + " " + dir.file("gen.py"));
    ASSERT_TRUE(result.ok);

    std::istringstream lines(result.output);
    std::string hex, standard, urlSafe;
    int count = 0;
    while (lines >> hex >> standard >> urlSafe) {
        ++count;
        // The placeholder cannot be confused with real data: a non-empty buffer prints at least
        // two hex digits and four Base64 characters.
        if (hex == "-") {
            hex.clear();
            standard.clear();
            urlSafe.clear();
        }
        SCOPED_TRACE("bytes " + std::to_string(hex.size() / 2));
        const std::vector<unsigned char> bytes = fromHex(hex);

        // Input given in two steps must encode as one.
        const std::size_t half = bytes.size() / 2;
        // The cut often falls inside a group of three. With 5 bytes the parts are 2 and 3, and
        // encoding them separately would put padding in the middle, so the encoder has to join the
        // input before it forms groups.
        Encoder encoder(bytes.data(), half);
        encoder.addToInput(bytes.data() + half, bytes.size() - half);
        EXPECT_EQ(encoder.toString(), standard);
        EXPECT_EQ(Encoder(bytes, Base64Rfc4648::UrlSafe).toString(), urlSafe);

        Decoder decoder(standard);
        EXPECT_EQ(decoder.toBytes(), bytes);
        EXPECT_EQ(decoder.lastDecodeStatus(), 0);
        Decoder urlDecoder(urlSafe, Base64Rfc4648::UrlSafe);
        EXPECT_EQ(urlDecoder.toBytes(), bytes);
        EXPECT_EQ(urlDecoder.lastDecodeStatus(), 0);
    }
    // 70 short lengths plus 4 long ones. Without this check, output that stopped early or could
    // not be parsed would end the loop and still pass.
    EXPECT_EQ(count, 74);
}

// The cases pin four codes: 0 for success, 1 for padding in a text whose length is not a multiple
// of four, 2 for a character outside the alphabet, 3 for misplaced padding in a text of proper
// length. The first offending character decides, and a failure gives no bytes at all, not even
// those of the good groups before it.
TEST(Base64Decoder, StatusCodesAndOutput) {
    // Long texts put the fault inside the bulk loop rather than in the last group.
    std::string longBadChar(40, 'A');
    // The 40 characters form ten groups. Index 17 lies in the fifth, 33 in the ninth, next to
    // last, and 37 in the tenth, so the same fault is met at three distances from the end.
    longBadChar[17] = '!';
    std::string lateBadChar(40, 'A');
    lateBadChar[33] = '*';
    std::string lastGroupBadChar(40, 'A');
    lastGroupBadChar[37] = '.';
    std::string longMidPadding(40, 'A');
    longMidPadding[21] = '=';
    // One character more than the other long texts: 41 is not a multiple of four, so padding
    // inside gives 1 here, while in the 40-character text it gives 3.
    std::string longUnalignedPadding(41, 'A');
    longUnalignedPadding[10] = '=';
    // The 36 letters are nine groups of zero bits, which makes 27 zero bytes, and the padded last
    // group adds "f".
    const std::string longValid = std::string(36, 'A') + "Zg==";

    struct Case {
        const char* name;
        std::string text;
        Base64Rfc4648::Option option;
        int status;
        std::string bytes;
    };
    // "Z!=" and "Z=!" show the order of checks: both have length 3, but the first meets the
    // foreign character and gives 2, the second meets the padding and gives 1. In "Zm9vY" the
    // fifth character carries just 6 bits, too few for a byte, so it is dropped and the status
    // stays 0.
    const Case cases[] = {
        {"empty", "", Base64Rfc4648::Standard, 0, ""},
        {"two characters unpadded", "Zg", Base64Rfc4648::Standard, 0, "f"},
        {"three characters unpadded", "Zm8", Base64Rfc4648::Standard, 0, "fo"},
        {"five characters unpadded", "Zm9vY", Base64Rfc4648::Standard, 0, "foo"},
        {"single character gives nothing", "A", Base64Rfc4648::Standard, 0, ""},
        {"spare bits dropped unchecked", "Zh==", Base64Rfc4648::Standard, 0, "f"},
        {"padding in length 3", "Zg=", Base64Rfc4648::Standard, 1, ""},
        {"padded group decodes", "Zg==", Base64Rfc4648::Standard, 0, "f"},
        {"padding in second position", "Z=g=", Base64Rfc4648::Standard, 3, ""},
        {"padding then a letter", "Zg=A", Base64Rfc4648::Standard, 3, ""},
        {"only padding", "====", Base64Rfc4648::Standard, 3, ""},
        {"padding between groups", "Zg==Zg==", Base64Rfc4648::Standard, 3, ""},
        {"padded then line break", "Zg==\n", Base64Rfc4648::Standard, 1, ""},
        {"unpadded then line break", "Zm9v\n", Base64Rfc4648::Standard, 2, ""},
        {"space inside", "Zm 9v", Base64Rfc4648::Standard, 2, ""},
        {"bad character before padding", "Z!=", Base64Rfc4648::Standard, 2, ""},
        {"padding before bad character", "Z=!", Base64Rfc4648::Standard, 1, ""},
        {"non-ASCII byte", "Zg\xc3\xa9", Base64Rfc4648::Standard, 2, ""},
        {"NUL byte", std::string("Zg\0=", 4), Base64Rfc4648::Standard, 2, ""},
        {"URL-safe characters in standard text", "-_8=", Base64Rfc4648::Standard, 2, ""},
        {"standard characters in URL-safe text", "+/8=", Base64Rfc4648::UrlSafe, 2, ""},
        {"URL-safe text", "-_8=", Base64Rfc4648::UrlSafe, 0, "\xfb\xff"},
        {"long text, bad character", longBadChar, Base64Rfc4648::Standard, 2, ""},
        {"long text, late bad character", lateBadChar, Base64Rfc4648::Standard, 2, ""},
        {"long text, bad character in last group", lastGroupBadChar, Base64Rfc4648::Standard, 2, ""},
        {"long text, padding inside", longMidPadding, Base64Rfc4648::Standard, 3, ""},
        {"long unaligned text, padding", longUnalignedPadding, Base64Rfc4648::Standard, 1, ""},
        {"long valid text", longValid, Base64Rfc4648::Standard, 0, std::string(27, '\0') + "f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder(c.text, c.option);
        // The output is requested before the status, because the status describes the last
        // decoding and is 0 on a cleared decoder.
        EXPECT_EQ(decoder.toString(), c.bytes);
        EXPECT_EQ(decoder.lastDecodeStatus(), c.status);
    }
}

TEST(Base64Encoder, OutputCacheRules) {
    Encoder encoder(std::string("foo"));
    EXPECT_EQ(encoder.toString(), "Zm9v");

    encoder.addToInput(std::string("bar"));  // the computed text stays
    EXPECT_EQ(encoder.toString(), "Zm9v");
    encoder.dropEncodedCache();
    EXPECT_EQ(encoder.toString(), "Zm9vYmFy");

    encoder << std::string("\xfb\xff");  // drops the cache itself
    EXPECT_EQ(encoder.toString(), "Zm9vYmFy+/8=");

    // Leaves the input ahead of the cached text, so the two setOptions calls can be told apart:
    // the first still returns the old text, the second encodes the "x" as well. The tail fb ff 78
    // is now a full group, hence "-_94" without padding.
    encoder.addToInput(std::string("x"));
    encoder.setOptions(Base64Rfc4648::Standard);  // same options: cache kept
    EXPECT_EQ(encoder.toString(), "Zm9vYmFy+/8=");
    encoder.setOptions(Base64Rfc4648::UrlSafe);  // other options: new text over all input
    EXPECT_EQ(encoder.toString(), "Zm9vYmFy-_94");

    // empty() reports on the input, not on the output: the text already computed outlives the
    // input until clear() removes both.
    encoder.dropInputCache();
    EXPECT_TRUE(encoder.empty());
    EXPECT_EQ(encoder.toString(), "Zm9vYmFy-_94");
    encoder.clear();
    EXPECT_EQ(encoder.toString(), "");
    // A null pointer counts as no input, even with a length other than zero.
    EXPECT_EQ(Encoder(nullptr, 5).toString(), "");
}

TEST(Base64Decoder, StatusLastsUntilTheCacheIsDropped) {
    Decoder decoder(std::string("Zm9v!"));
    EXPECT_EQ(decoder.toString(), "");
    EXPECT_EQ(decoder.lastDecodeStatus(), 2);
    EXPECT_EQ(decoder.toBytes(), std::vector<unsigned char>());  // decodes again, same status
    EXPECT_EQ(decoder.lastDecodeStatus(), 2);

    decoder.clear();
    EXPECT_EQ(decoder.lastDecodeStatus(), 0);
    EXPECT_TRUE(decoder.empty());

    // clear() has left the decoder reusable with its Standard alphabet, in which "-" is foreign,
    // hence status 2.
    decoder << std::string("-_8=");
    EXPECT_EQ(decoder.toString(), "");
    EXPECT_EQ(decoder.lastDecodeStatus(), 2);
    decoder.setOptions(Base64Rfc4648::UrlSafe);  // other options: status reset, decoded anew
    EXPECT_EQ(decoder.lastDecodeStatus(), 0);
    EXPECT_EQ(decoder.toString(), "\xfb\xff");
    EXPECT_EQ(decoder.lastDecodeStatus(), 0);

    decoder.addToInput(std::string("Zg=="));  // the computed bytes stay
    EXPECT_EQ(decoder.toString(), "\xfb\xff");
    decoder << std::string("");  // drops the cache: "-_8=Zg==" has padding inside
    EXPECT_EQ(decoder.toString(), "");
    EXPECT_EQ(decoder.lastDecodeStatus(), 3);
}

TEST(Base64, MoveTakesInputOutputAndStatus) {
    Decoder source(std::string("Zg="));
    // Decodes before the move, so that there is a status of 1 to carry over. The target reports it
    // without being asked for output first.
    source.toString();
    Decoder target(std::move(source));
    EXPECT_EQ(target.lastDecodeStatus(), 1);
    EXPECT_FALSE(target.empty());
    EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): a move empties the source

    Encoder encoder(std::string("f"), Base64Rfc4648::UrlSafe);
    Encoder moved;
    // Covers move assignment onto an existing object, where the decoder above covers move
    // construction.
    moved = std::move(encoder);
    EXPECT_TRUE(encoder.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.toString(), "Zg==");
}

// An output handed out is the cache: appended input, a dropped input and a move leave it as it was,
// whichever way it was handed out (text, bytes, appended to a string).
TEST(Base64, HandedOutOutputStaysTheCache) {
    Encoder encoder(std::string("foo"));
    std::string appended;
    // This computes the text from "foo" alone and fixes it as the cache. Without it, the toBytes()
    // below would encode "foobar".
    appended << encoder;
    encoder.addToInput(std::string("bar"));
    EXPECT_EQ(encoder.toBytes(), std::vector<unsigned char>({'Z', 'm', '9', 'v'}));
    Encoder moved(std::move(encoder));
    EXPECT_EQ(encoder.toString(), "");  // NOLINT(bugprone-use-after-move): a move empties the source
    moved.dropInputCache();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.toString(), "Zm9v");
    moved.addToInput(std::string("x"));
    EXPECT_EQ(moved.toString(), "Zm9v");
    // The input was dropped after the move and "x" was added later, so a fresh encoding sees that
    // one byte and gives "eA==".
    moved.dropEncodedCache();
    EXPECT_EQ(moved.toString(), "eA==");

    Decoder decoder(std::string("Zm9v"));
    EXPECT_EQ(decoder.toBytes(), std::vector<unsigned char>({'f', 'o', 'o'}));
    // These characters are foreign, so any new decoding would give an empty result. Getting "foo"
    // proves that the cache answered.
    decoder.addToInput(std::string("!!"));
    EXPECT_EQ(decoder.toString(), "foo");
    Decoder target;
    target = std::move(decoder);
    target.dropInputCache();
    EXPECT_TRUE(target.empty());
    std::string bytes = ">";
    target >> bytes;
    EXPECT_EQ(bytes, ">foo");
    EXPECT_EQ(target.lastDecodeStatus(), 0);
    // Input and cache are now both gone, so there is nothing left to decode.
    target.dropDecodedCache();
    EXPECT_EQ(target.toString(), "");
}

// A file wrapped at 76 columns by coreutils base64, read with the stream operator (which skips
// whitespace by default), decodes cleanly; with skipping off the line breaks are foreign.
TEST(Base64, StreamOperatorsReadWrappedFiles) {
    if (!paravon_test::haveTool("base64")) {
        GTEST_SKIP() << "coreutils base64 is not installed";
    }
    std::vector<unsigned char> bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The multiplier 7 is odd, so the low byte runs through all 256 values, and i / 251 shifts
        // the pattern by one every 251 bytes.
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    paravon_test::TempDir dir;
    paravon_test::writeFile(dir.file("data.bin"), bytes);
    ASSERT_TRUE(
        paravon_test::runTool("base64 -w76 " + dir.file("data.bin") + " > " + dir.file("data.b64")).ok);

    Decoder decoder;
    std::ifstream wrapped(dir.file("data.b64"));
    wrapped >> decoder;
    EXPECT_EQ(decoder.toBytes(), bytes);
    EXPECT_EQ(decoder.lastDecodeStatus(), 0);

    Decoder strict;
    std::ifstream again(dir.file("data.b64"));
    // 3000 bytes encode to 4000 characters without padding, so the line breaks are the sole fault
    // and the first one, after 76 characters, gives status 2.
    again >> std::noskipws >> strict;
    EXPECT_EQ(strict.toBytes(), std::vector<unsigned char>());
    EXPECT_EQ(strict.lastDecodeStatus(), 2);

    Encoder encoder;
    std::istringstream plain("fo o\n");
    // Here skipping is off to keep data: the space and the line break are input bytes. With
    // skipping on, "foo" would be encoded and give "Zm9v".
    plain >> std::noskipws >> encoder;
    std::ostringstream written;
    written << encoder;
    EXPECT_EQ(written.str(), "Zm8gbwo=");
}

TEST(Base64, StringOperatorsAppendTheOutput) {
    Encoder encoder(std::string("fo"));
    std::string text = "text:";
    // With a string on the left, << writes the output into the string. It does the same as >> with
    // the string on the right, and both append, hence the doubled text.
    text << encoder;
    encoder >> text;
    EXPECT_EQ(text, "text:Zm8=Zm8=");

    Decoder decoder(std::string("Zm8="));
    std::string bytes = "[";
    bytes << decoder;
    EXPECT_EQ(bytes, "[fo");

    Decoder failing(std::string("Zm8"), Base64Rfc4648::Standard);
    // With the decoder on the left, << adds input. "Zm8" alone would decode to "fo", but "Zm8!"
    // fails, and a failed decoding appends nothing to the target string.
    failing << std::string("!");
    std::string unchanged = "kept";
    failing >> unchanged;
    EXPECT_EQ(unchanged, "kept");
}

}  // namespace
