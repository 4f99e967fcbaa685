// Tests of GUID values and texts, cross-checked with Python's uuid module.
#include "common/system/guid.h"

#include <cctype>
#include <optional>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/system/run_command.h"

namespace {

using common::uuids::Guid;

// Gives the sixteen stored bytes in order as 32 lower-case digits. The tests compare through it so
// that a mistake in to_string() cannot hide one in the parser.
std::string hex(const Guid& guid) {
    std::string out;
    for (unsigned char b : guid.bytes()) {
        out += fmt::format("{:02x}", b);
    }
    return out;
}

// Runs a Python snippet with Debian's interpreter (the uuid module imported); nothing when it fails.
std::optional<std::string> runPython(const std::string& code) {
    bool ok = false;
    // The snippet sits inside a double-quoted shell argument, so it must use single quotes for its
    // own strings and avoid characters the shell expands there.
    std::string out = paravon_test::runCommand("/usr/bin/python3 -c \"import uuid\n" + code + "\"", &ok);
    return ok ? std::optional<std::string>(out) : std::nullopt;
}

// All sixteen bytes differ, so any swapped pair shows up in the texts.
const _GUID kRecord = {0x0a1b2c3d, 0x4e5f, 0x6071, {0x82, 0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9}};

TEST(Guid, TextFormsMatchPython) {
    unsigned char bytes[16];
    for (int i = 0; i < 16; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    const Guid sequential(bytes);
    const Guid fromRecord(kRecord);
    EXPECT_EQ(to_string(sequential), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    // The record's own overload writes upper case with braces, while the one for Guid writes lower
    // case without them.
    EXPECT_EQ(to_string(kRecord), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    EXPECT_EQ(to_string(fromRecord), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    std::ostringstream stream;
    stream << sequential;
    EXPECT_EQ(stream.str(), to_string(sequential));

    // The record's bytes in memory are the little-endian ("bytes_le") form of the same identifier.
    std::string recordHex;
    // On a little-endian machine the first field 0x0a1b2c3d lies in memory as 3d 2c 1b 0a. Python
    // turns the first three fields round again and takes the last eight bytes as they are.
    const auto* raw = reinterpret_cast<const unsigned char*>(&kRecord);
    for (std::size_t i = 0; i < sizeof kRecord; ++i) {
        recordHex += fmt::format("{:02x}", raw[i]);
    }
    const auto python = runPython(
        "print(uuid.UUID(bytes=bytes(range(16))))\n"
        "u = uuid.UUID(bytes_le=bytes.fromhex('" +
        recordHex +
        "'))\n"
        "print(u)\n"
        "print('{' + str(u).upper() + '}')");
    // The fixed texts above have been checked by now; skipping loses the comparison with Python
    // alone.
    if (!python) {
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    }
    EXPECT_EQ(*python,
              to_string(sequential) + "\n" + to_string(fromRecord) + "\n" + to_string(kRecord) + "\n");
}

TEST(Guid, ParsesLeniently) {
    struct Case {
        const char* name;
        const char* text;
        const char* bytes;
    };
    // Texts under 32 characters are not parsed at all. In longer ones, digits are taken in pairs
    // and separators skipped until sixteen bytes are filled. The last row has 38 characters but 31
    // digits: fifteen pairs fill bytes 0 to 14, the lone "f" is dropped and byte 15 stays 00.
    const Case cases[] = {
        {"plain digits", "00112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
        {"dashed", "00112233-4455-6677-8899-aabbccddeeff", "00112233445566778899aabbccddeeff"},
        {"braced upper case", "{00112233-4455-6677-8899-AABBCCDDEEFF}", "00112233445566778899aabbccddeeff"},
        {"40 digits use the first 32", "00112233445566778899aabbccddeeff01234567",
         "00112233445566778899aabbccddeeff"},
        {"31 characters leave it zero", "00112233445566778899aabbccddeef",
         "00000000000000000000000000000000"},
        {"non-digits read as 0", "zz112233445566778899aabbccddeeff", "00112233445566778899aabbccddeeff"},
        {"a lone digit before a separator is dropped", "f-00112233445566778899aabbccddeeff",
         "00112233445566778899aabbccddeeff"},
        {"too few pairs leave the rest zero", "0011-2233-4455-6677-8899-aabb-ccdd-eef",
         "00112233445566778899aabbccddee00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(Guid(std::string(c.text))), c.bytes);
    }

    Guid kept(kRecord);
    kept = std::string("0123456789abcdef0123456789abcde");  // 31 characters: unchanged
    EXPECT_EQ(kept, Guid(kRecord));
    // Eleven pairs only: assign parses without clearing first, so the last five bytes stay.
    kept.assign(std::string("ffffffff-ffff-ffff-ffff-ff-------"));
    // Eleven bytes of ff make 22 digits; the rest are bytes 11 to 15 of kRecord, still there from
    // before the call.
    EXPECT_EQ(hex(kept), std::string(22, 'f') + "b5c6d7e8f9");
    kept = kRecord;
    EXPECT_EQ(kept, Guid(kRecord));
}

TEST(Guid, SwapExchangesBytes) {
    Guid a(kRecord);
    Guid b;
    swap(a, b);
    // A default-constructed Guid is all zeros, so the zeros must have moved into the first object.
    // The free function and the member are both tried, the second undoing the first.
    EXPECT_EQ(hex(a), std::string(32, '0'));
    EXPECT_EQ(b, Guid(kRecord));
    a.swap(b);
    EXPECT_EQ(a, Guid(kRecord));
}

TEST(Guid, NewGuidsAreRandomVersion4AndReadBack) {
    const Guid first = common::uuids::GuidGenerator::newGuid();
    const Guid second = common::uuids::GuidGenerator::newGuid();
    EXPECT_NE(first, second);
    for (const Guid& g : {first, second}) {
        EXPECT_EQ(Guid(to_string(g)), g);
        // The upper half of byte 6 carries the version, and the top two bits of byte 8 the
        // variant: binary 10, so that byte lies between 0x80 and 0xbf.
        EXPECT_EQ(g.bytes()[6] >> 4, 4);
        EXPECT_EQ(g.bytes()[8] & 0xc0, 0x80);
    }

    // Python reads our texts the same way, and we read Python's.
    const auto python = runPython("u = uuid.UUID('" + to_string(first) +
                                  "')\n"
                                  "print(u.version, u.bytes.hex())\n"
                                  "for _ in range(20):\n"
                                  "    v = uuid.uuid4()\n"
                                  "    print(v, v.bytes.hex())");
    if (!python) {
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    }
    std::istringstream lines(*python);
    int version = 0;
    std::string bytes;
    // The first line holds the version and the digits of our own identifier; the twenty lines
    // after it each hold a text and its digits.
    lines >> version >> bytes;
    EXPECT_EQ(version, 4);
    EXPECT_EQ(bytes, hex(first));
    int count = 0;
    for (std::string text; lines >> text >> bytes; ++count) {
        EXPECT_EQ(hex(Guid(text)), bytes) << text;
        std::string braced = "{" + text + "}";
        // Python prints lower case without braces, so the braced upper-case form is made here. The
        // cast to unsigned char matters because toupper() is undefined for negative values.
        for (auto& c : braced) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(hex(Guid(braced)), bytes) << braced;
        EXPECT_EQ(to_string(Guid(text)), text);
    }
    // Without this count, a loop that stopped early or read no line would still pass.
    EXPECT_EQ(count, 20);
}

}  // namespace
