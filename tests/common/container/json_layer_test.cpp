// The JSON layer of the result codec: member lookup, the keyed and unkeyed scalar readers over the
// number boundaries (expected results written from the reader rules, not from RapidJSON), RapidJSON's
// own number classification pinned, scalar and text writers, text and byte readers, and GUIDs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/json_layer.h"

namespace {

using namespace common::container::json;

// Passes the length, so that the whole string is parsed. Texts that are meant to fail do not go
// through here, since a parse error counts as a test failure.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// The whole compact text of a value, also for empty objects and scalars.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// Pins the classification the readers rely on, so that a RapidJSON upgrade that changes it shows
// here first.
TEST(JsonNumbers, ClassificationOfParsedNumbers) {
    struct Case {
        const char* text;
        bool isInt, isUint, isInt64, isUint64, isDouble;
    };
    // An integer answers true for each integer kind that can hold it: 5 for all four, 2147483648
    // no longer for int, and a negative number for no unsigned kind. One past the unsigned 64-bit
    // maximum, the parser falls back to double. A fraction or an exponent makes a double even when
    // the value is whole, as in 5.0 and 5e0.
    const Case cases[] = {
        {"5", true, true, true, true, false},
        {"0", true, true, true, true, false},
        {"2147483647", true, true, true, true, false},
        {"2147483648", false, true, true, true, false},
        {"4294967295", false, true, true, true, false},
        {"4294967296", false, false, true, true, false},
        {"-1", true, false, true, false, false},
        {"-2147483648", true, false, true, false, false},
        {"-2147483649", false, false, true, false, false},
        {"9223372036854775807", false, false, true, true, false},
        {"9223372036854775808", false, false, false, true, false},
        {"18446744073709551615", false, false, false, true, false},
        {"18446744073709551616", false, false, false, false, true},
        {"5.0", false, false, false, false, true},
        {"5e0", false, false, false, false, true},
        {"-0.0", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rapidjson::Document document = parse(std::string("[") + c.text + "]");
        const rapidjson::Value& number = document[0];
        EXPECT_EQ(number.IsInt(), c.isInt);
        EXPECT_EQ(number.IsUint(), c.isUint);
        EXPECT_EQ(number.IsInt64(), c.isInt64);
        EXPECT_EQ(number.IsUint64(), c.isUint64);
        EXPECT_EQ(number.IsDouble(), c.isDouble);
    }
    rapidjson::Document tooBig;
    // Parsed directly because the helper would report the expected error as a failure.
    tooBig.Parse("[1e400]");
    EXPECT_TRUE(tooBig.HasParseError()) << "a number beyond double is a parse error, not a value";
}

TEST(JsonNumbers, DoublesAreWrittenWithAFraction) {
    rapidjson::Document document(rapidjson::kArrayType);
    // A whole double must not be written as 2: the text would come back as an integer, which the
    // floating readers refuse. In 1e21 the exponent alone keeps it a double.
    document.PushBack(2.0, document.GetAllocator());
    document.PushBack(0.5, document.GetAllocator());
    document.PushBack(1e21, document.GetAllocator());
    EXPECT_EQ(compact(document), "[2.0,0.5,1e21]");
}

// One keyed reader over member texts: whether the value is taken and what is stored; a refused
// value leaves the target at its sentinel.
template <class T>
struct ReaderCase {
    const char* member;  // the JSON text of "v"
    // Expected both as the return value and as the sign that the target was written.
    bool taken;
    // Ignored when taken is false, so those cases simply put 0 or false here.
    T stored;
};

// Runs a reader over each member text under the name "v", then once on an object without that
// name. T is given at the call, so that literals such as 77 convert to the target type. Reader is
// deduced from the function passed in, which works only for a name without overloads.
template <class T, class Reader>
void checkReader(const char* readerName, Reader reader, T sentinel, const std::vector<ReaderCase<T>>& cases) {
    for (const ReaderCase<T>& c : cases) {
        SCOPED_TRACE(std::string(readerName) + " on " + c.member);
        rapidjson::Document document = parse(std::string("{\"v\": ") + c.member + "}");
        // Set afresh for each case. The sentinel has to differ from each stored value of the
        // table; otherwise a reader that returns true without writing would pass.
        T target = sentinel;
        EXPECT_EQ(reader(document, target, std::string("v")), c.taken);
        EXPECT_EQ(target, c.taken ? c.stored : sentinel);
    }
    // The object has a member, just not this one, so the failure comes from the lookup and not
    // from an empty object.
    SCOPED_TRACE(std::string(readerName) + " on a missing member");
    rapidjson::Document document = parse("{\"w\": 1}");
    T target = sentinel;
    EXPECT_FALSE(reader(document, target, std::string("v")));
    EXPECT_EQ(target, sentinel);
}

TEST(JsonScalarReaders, SignedReadersTakeOnlyInt) {
    // The table goes to both limits and one past the upper one. 5.0 is refused because of its
    // kind, not its value, and neither "5" nor true is converted.
    const std::vector<ReaderCase<int32_t>> int32Cases = {
        {"5", true, 5},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"3000000000", false, 0},
        {"5.0", false, 0},
        {"\"5\"", false, 0},
        {"true", false, 0},
        {"null", false, 0},
    };
    // Two reader names share one table, so a change to the rules of one has to be made to the
    // other as well.
    checkReader<int32_t>("intFromJson", intFromJson, 77, int32Cases);
    checkReader<int32_t>("int32FromJson", int32FromJson, 77, int32Cases);

    // The target is long, yet the accepted range is that of a 32-bit int: 3000000000 is refused
    // even where long has 64 bits.
    const std::vector<ReaderCase<long>> longCases = {
        {"-1", true, -1},         {"-2147483648", true, -2147483648L},
        {"3000000000", false, 0}, {"-3000000000", false, 0},
        {"1.5", false, 0},
    };
    checkReader<long>("longFromJson", longFromJson, 77, longCases);
    checkReader<long>("LONGFromJson", LONGFromJson, 77, longCases);
}

TEST(JsonScalarReaders, UnsignedReadersTakeUintAndKeepLowBits) {
    checkReader<uint32_t>("uintFromJson", uintFromJson, 77,
                          {
                              {"0", true, 0},
                              {"4294967295", true, UINT32_MAX},
                              {"4294967296", false, 0},
                              {"-1", false, 0},
                              {"7.0", false, 0},
                          });
    // The accepted range ends at 4294967295 although unsigned long can be wider. The unkeyed
    // reader for unsigned long, tested further down, takes the full 64 bits.
    checkReader<unsigned long>("dwordFromJson", dwordFromJson, 77,
                               {
                                   {"4294967295", true, 4294967295UL},
                                   {"4294967296", false, 0},
                                   {"-1", false, 0},
                               });
    // The number has to fit 32 unsigned bits, and is then cut to the target without an error:
    // 70000 - 65536 = 4464. A true result therefore does not mean that the value fitted.
    const std::vector<ReaderCase<uint16_t>> uint16Cases = {
        {"70000", true, 4464},
        {"65535", true, 65535},
        {"-1", false, 0},
        {"1.0", false, 0},
    };
    checkReader<uint16_t>("uint16FromJson", uint16FromJson, 77, uint16Cases);
    checkReader<uint16_t>("wordFromJson", wordFromJson, 77, uint16Cases);
    // Same rule with eight bits: 300 - 256 = 44.
    checkReader<uint8_t>("uint8FromJson", uint8FromJson, 77,
                         {
                             {"300", true, 44},
                             {"255", true, 255},
                             {"-1", false, 0},
                         });
    // A char is read from its numeric code, not from a one-letter string. 321 - 256 = 65 gives 'A'
    // again.
    checkReader<char>("charFromJson", charFromJson, 'z',
                      {
                          {"65", true, 'A'},
                          {"321", true, 'A'},
                          {"\"A\"", false, 0},
                      });
    // The full unsigned 64-bit range is taken. One more turns the number into a double, which is
    // refused.
    checkReader<uint64_t>("uint64FromJson", uint64FromJson, 77,
                          {
                              {"3000000000", true, 3000000000ULL},
                              {"18446744073709551615", true, UINT64_MAX},
                              {"18446744073709551616", false, 0},
                              {"-1", false, 0},
                              {"5.0", false, 0},
                          });
}

TEST(JsonScalarReaders, FloatingReadersTakeOnlyFractionsAndExponents) {
    // An integer is refused even though a double could hold it, while 2^64 is taken because it is
    // too large for the integer kinds and was parsed as a double.
    checkReader<double>("doubleFromJson", doubleFromJson, -7.0,
                        {
                            {"5", false, 0},
                            {"5.0", true, 5.0},
                            {"5e0", true, 5.0},
                            {"-0.25", true, -0.25},
                            {"18446744073709551616", true, 18446744073709551616.0},
                            {"\"5.0\"", false, 0},
                        });
    // The JSON number is parsed as a double and narrowed, so 0.1 is compared with 0.1F and not
    // with the double 0.1.
    checkReader<float>("floatFromJson", floatFromJson, -7.0F,
                       {
                           {"2", false, 0},
                           {"0.1", true, 0.1F},
                           {"1e3", true, 1000.0F},
                       });
}

TEST(JsonScalarReaders, BoolReaderTakesOnlyTrueAndFalse) {
    // The sentinel is true, so a stored false shows. The numbers 1 and 0 are not read as truth
    // values.
    checkReader<bool>("boolFromJson", boolFromJson, true,
                      {
                          {"false", true, false},
                          {"1", false, false},
                          {"0", false, false},
                          {"\"false\"", false, false},
                      });
    // Reading true needs a target that starts as false, which the shared sentinel above cannot
    // give.
    rapidjson::Document document = parse("{\"v\": true}");
    bool target = false;
    EXPECT_TRUE(boolFromJson(document, target, "v"));
    EXPECT_TRUE(target);
}

TEST(JsonMembers, GetMemberFindsExactNamesAndSharesOneNull) {
    // RapidJSON keeps both members named "a". The object also has a member with an empty name, so
    // the miss for "" below is a rule of the lookup and not a lack of data.
    rapidjson::Document document = parse("{\"a\": 1, \"ab\": 2, \"a\": 3, \"\": 4}");
    EXPECT_EQ(GetMember(document, "a").GetInt(), 1) << "the first of two equal names";
    EXPECT_EQ(GetMember(document, "ab").GetInt(), 2);
    EXPECT_TRUE(GetMember(document, "").IsNull()) << "an empty name finds nothing";
    EXPECT_TRUE(GetMember(document, "b").IsNull());

    // The reference refers to the shared value. The next miss resets it, so a caller must not hold
    // on to it across another lookup.
    rapidjson::Value& missing = GetMember(document, "b");
    missing.SetInt(9);  // a caller that writes into the shared value
    // This lookup also does the reset that the next line checks, so the order of the two matters.
    EXPECT_EQ(&GetMember(document, "c"), &missing) << "every miss returns the one shared value";
    EXPECT_TRUE(missing.IsNull()) << "and sets it to null again";

    rapidjson::Document array = parse("[1]");
    EXPECT_TRUE(GetMember(array, "0").IsNull()) << "an array has no members";
    // The explicit length keeps all three bytes; built from the literal alone, the name would end
    // after "a" and find 6 instead of 5.
    const std::string nameWithNul("a\0b", 3);
    rapidjson::Document withNul = parse("{\"a\\u0000b\": 5, \"a\": 6}");
    EXPECT_EQ(GetMember(withNul, nameWithNul).GetInt(), 5) << "names compare by length and bytes";
}

TEST(JsonUnkeyedReaders, TestTheValueItself) {
    // The elements are picked so that each value fits some targets and not others; the checks
    // below refer to them by index.
    rapidjson::Document document = parse(R"([300, -1, 4294967295, 18446744073709551615, "ab\u0000c", 2.0])");
    unsigned char byte = 7;
    // 300 is cut to 44, as with the keyed byte reader. The refused -1 then leaves the 44 in place.
    EXPECT_TRUE(FromJson(document[0], byte));
    EXPECT_EQ(byte, 44);
    EXPECT_FALSE(FromJson(document[1], byte));
    EXPECT_EQ(byte, 44);

    unsigned int word = 7;
    EXPECT_TRUE(FromJson(document[2], word));
    EXPECT_EQ(word, UINT32_MAX);
    // The 64-bit maximum is refused and not cut to 32 bits: bits are dropped only after the number
    // has passed as an unsigned 32-bit one.
    EXPECT_FALSE(FromJson(document[3], word));

    // Enumerations are read as unsigned 32-bit numbers: 300 is kept whole, not cut to a byte, and
    // -1 is refused.
    eZAVO_Lights light = ZAVO_Light_OFF;
    EXPECT_TRUE(FromJson(document[0], light));
    EXPECT_EQ(light, static_cast<eZAVO_Lights>(300));
    eZAVO_ResultType type = ZAVO_ResultType_Empty;
    EXPECT_FALSE(FromJson(document[1], type));
    EXPECT_EQ(type, ZAVO_ResultType_Empty);

    // Takes 64 bits, unlike dwordFromJson, which stops at 32 for the same target type.
    unsigned long wide = 7;
    EXPECT_TRUE(FromJson(document[3], wide));
    EXPECT_EQ(wide, UINT64_MAX);

    // The signed reader takes -1, but neither 4294967295, which is above its range, nor the double
    // 2.0.
    int number = 7;
    EXPECT_TRUE(FromJson(document[1], number));
    EXPECT_EQ(number, -1);
    EXPECT_FALSE(FromJson(document[2], number));
    EXPECT_FALSE(FromJson(document[5], number));

    // The text read is shorter than the JSON string, which goes on with "c" after the NUL. A
    // number is not turned into text.
    std::string text = "kept";
    EXPECT_TRUE(FromJson(document[4], text));
    EXPECT_EQ(text, "ab") << "up to the first NUL";
    EXPECT_FALSE(FromJson(document[0], text));
    EXPECT_EQ(text, "ab");
}

TEST(JsonScalarWriters, SignedAndUnsignedNumbers) {
    rapidjson::Document document(rapidjson::kArrayType);
    Allocator& allocator = document.GetAllocator();
    document.PushBack(ToJson(-5, allocator), allocator);
    // Written as the number 200 and not as a character, although the type is a char type.
    document.PushBack(ToJson(static_cast<unsigned char>(200), allocator), allocator);
    document.PushBack(ToJson(4294967295U, allocator), allocator);
    document.PushBack(ToJson(18446744073709551615UL, allocator), allocator);
    // Enumerations are written as unsigned 32-bit numbers: the top bit gives 2147483648 and not a
    // negative number, and -1 becomes 4294967295. The enumeration readers refuse negative numbers,
    // so a signed form could not be read back.
    document.PushBack(ToJson(static_cast<eZAVO_Lights>(0x80000000U), allocator), allocator);
    document.PushBack(ToJson(static_cast<eZAVO_ResultType>(-1), allocator), allocator);
    EXPECT_EQ(compact(document), "[-5,200,4294967295,18446744073709551615,2147483648,4294967295]");
    EXPECT_TRUE(document[1].IsUint());
    EXPECT_TRUE(document[0].IsInt());
}

TEST(JsonStrings, AddStringMemberFollowsItsConditions) {
    struct Case {
        const char* name;
        const char* text;  // null for the null pointer
        std::string member;
        bool addEmpty;
        std::string expected;
    };
    // Two conditions decide: the name must not be empty, and the text must not be empty unless
    // addEmpty is set. An empty name wins over addEmpty. A null pointer is treated as empty text,
    // so on request it gives "" and not null.
    const Case cases[] = {
        {"text added", "abc", "t", false, R"({"t":"abc"})"},
        {"empty text left out", "", "t", false, "{}"},
        {"empty text added on request", "", "t", true, R"({"t":""})"},
        {"null pointer is empty", nullptr, "t", true, R"({"t":""})"},
        {"null pointer left out", nullptr, "t", false, "{}"},
        {"empty name", "abc", "", true, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document(rapidjson::kObjectType);
        AddStringMember(document, c.text, c.member, c.addEmpty, document.GetAllocator());
        EXPECT_EQ(compact(document), c.expected);
    }

    rapidjson::Document document(rapidjson::kObjectType);
    const std::string key = "s";
    // Three bytes with a NUL in the middle. They are all written, whereas the text readers stop at
    // the NUL, so such a text does not survive a round trip.
    std::string text("a\0b", 3);
    AddStringMember(document, text, key, false, document.GetAllocator());
    // Changed before the document is written out: if the member merely referred to the string, the
    // new content would show.
    text = "changed";
    EXPECT_EQ(compact(document), "{\"s\":\"a\\u0000b\"}") << "the std::string form copies all its bytes";

    // The call on an array is ignored without an error, and the array stays as it was.
    rapidjson::Document array(rapidjson::kArrayType);
    AddStringMember(array, "abc", key, true, array.GetAllocator());
    EXPECT_EQ(compact(array), "[]") << "only objects take members";
}

TEST(JsonStrings, TextReaders) {
    rapidjson::Document document = parse(R"({"name": "ab\u0000cd", "n": 3, "e": ""})");

    // Allocated with new[] and owned by the caller. The size follows the JSON string, 5 + 1 = 6
    // bytes, but copying stops at the NUL: "cd" is lost and its place is zero.
    std::unique_ptr<char[]> text(charArrayFromJson(document, "name"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::memcmp(text.get(), "ab\0\0\0\0", 6), 0) << "length + 1 bytes, zero after the first NUL";
    EXPECT_EQ(charArrayFromJson(document, "n"), nullptr);
    EXPECT_EQ(charArrayFromJson(document, "missing"), nullptr);

    // An empty string is a success with a buffer of its own that holds just the terminator, so it
    // can be told from a missing member.
    char* out = nullptr;
    EXPECT_TRUE(stringFromJson(document, out, "e"));
    std::unique_ptr<char[]> empty(out);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], '\0');
    // Gives the pointer a known target, so that the refused read below can be seen to leave it
    // alone.
    char kept[] = "kept";
    out = kept;
    EXPECT_FALSE(stringFromJson(document, out, "n"));
    EXPECT_EQ(out, kept);

    struct Case {
        const char* name;
        const char* json;
        bool result;
        const char* text;  // null for a null pointer
        int size;
    };
    // The result tells whether the member exists, not whether it is a string: a number or a null
    // gives true with a null pointer and size 0. The size counts the terminator, so "abc" gives 4.
    const Case cases[] = {
        {"string", R"({"name": "abc"})", true, "abc", 4},
        {"not a string", R"({"name": 3})", true, nullptr, 0},
        {"null member", R"({"name": null})", true, nullptr, 0},
        {"missing", R"({"other": "abc"})", false, nullptr, 0},
        {"empty object", "{}", false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document object = parse(c.json);
        // The pointer starts at a local array and is replaced in each case, by a new buffer or by
        // null, even when the result is false. That is why it can be given to an owner without
        // first looking at the result.
        char* sized = kept;
        int size = 99;
        EXPECT_EQ(charArrayFromJson(object, sized, size, "name"), c.result);
        std::unique_ptr<char[]> owned(sized);
        EXPECT_EQ(size, c.size);
        if (c.text == nullptr) {
            EXPECT_EQ(sized, nullptr);
        } else {
            ASSERT_NE(sized, nullptr);
            EXPECT_STREQ(sized, c.text);
        }
    }
}

TEST(JsonBytes, FromStringCopiesWithATrailingZero) {
    unsigned char sentinel = 1;
    unsigned char* bytes = &sentinel;
    unsigned long length = 99;
    // For an empty string the length is cleared but the pointer is not. A caller must free it only
    // after a true result, or it would free whatever the pointer held before.
    EXPECT_FALSE(FromString("", bytes, length));
    EXPECT_EQ(length, 0U);
    EXPECT_EQ(bytes, &sentinel);

    EXPECT_TRUE(FromString(std::string("a\0b", 3), bytes, length));
    std::unique_ptr<unsigned char[]> owned(bytes);
    EXPECT_EQ(length, 3U);
    // Four bytes are compared although the length is 3: the zero after the data is allocated but
    // not counted. The size from charArrayFromJson, by contrast, includes its terminator.
    EXPECT_EQ(std::memcmp(bytes, "a\0b\0", 4), 0);
}

TEST(JsonBytes, ValueAsText) {
    rapidjson::Document document = parse(R"({"o": {"b": [1, 2.5], "a": "x"}, "e": {}, "n": 5})");
    unsigned char sentinel = 1;
    unsigned char* bytes = &sentinel;
    unsigned long length = 99;
    // An empty object counts as having no text: the result is false and the length 0, while the
    // pointer stays as it was.
    EXPECT_FALSE(FromJson(document["e"], bytes, length));
    EXPECT_EQ(length, 0U);
    EXPECT_EQ(bytes, &sentinel);
    EXPECT_FALSE(FromValueAsString(document["n"], bytes, length)) << "a number has no text of its own here";

    EXPECT_TRUE(FromJson(document["o"], bytes, length));
    std::unique_ptr<unsigned char[]> owned(bytes);
    // The value is written again in compact form, so the spaces of the source are gone while the
    // member order stays.
    const std::string expected = R"({"b":[1,2.5],"a":"x"})";
    EXPECT_EQ(length, expected.size());
    // Reads one byte past the length to check the zero that follows the text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length + 1), expected + '\0');

    EXPECT_EQ(ToString(document["o"]), expected);
    EXPECT_EQ(ToString(document["e"]), "");
    EXPECT_EQ(ToString(document["n"]), "");
    // Empty arrays give an empty text just like empty objects and plain numbers, so "" does not
    // tell them apart. An array that holds a null is not empty and is written out.
    EXPECT_EQ(ToString(parse("[]")), "");
    EXPECT_EQ(ToString(parse("[null]")), "[null]");
}

TEST(JsonBytes, Base64WithAndWithoutWebHeader) {
    // RFC 4648 section 10.
    struct Vector {
        const char* encoded;
        const char* decoded;
    };
    // The lengths 0 to 6 cover each padding form twice over: none, one and two equals signs.
    const Vector vectors[] = {{"", ""},
                              {"Zg==", "f"},
                              {"Zm8=", "fo"},
                              {"Zm9v", "foo"},
                              {"Zm9vYg==", "foob"},
                              {"Zm9vYmE=", "fooba"},
                              {"Zm9vYmFy", "foobar"}};
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.encoded);
        // Starts with old content, so the empty vector shows that the output is replaced and not
        // appended to.
        std::string out = "stale";
        EXPECT_TRUE(fromBase64StripWebApiHeader(v.encoded, out));
        EXPECT_EQ(out, v.decoded);
        // Base64 has no comma in its alphabet, so cutting after a comma cannot remove part of the
        // data.
        EXPECT_TRUE(fromBase64StripWebApiHeader(std::string("data:text/plain;base64,") + v.encoded, out));
        EXPECT_EQ(out, v.decoded);
    }
    // The header ends at the last comma among the first 257 characters (index 256 at most).
    const std::string atLimit = std::string(256, 'x') + ",Zm9v";
    // With 256 letters in front, the comma sits at index 256, the last one searched, and the
    // letters are dropped with it. One letter more puts it at 257, where it is treated as data.
    std::string out;
    EXPECT_TRUE(fromBase64StripWebApiHeader(atLimit, out));
    EXPECT_EQ(out, "foo");
    const std::string pastLimit = std::string(257, 'x') + ",Zm9v";
    EXPECT_TRUE(fromBase64StripWebApiHeader(pastLimit, out));
    EXPECT_EQ(out, "") << "a comma beyond the header limit stays and spoils the text";
    // The result is true even for text that cannot be decoded; the failure shows only in the empty
    // output. FromBase64, tested below, returns false for such text.
    EXPECT_TRUE(fromBase64StripWebApiHeader("not base64!", out));
    EXPECT_EQ(out, "");
}

TEST(JsonBytes, BufferWrittenAsBase64OrNull) {
    rapidjson::Document document(rapidjson::kArrayType);
    Allocator& allocator = document.GetAllocator();
    // The first two bytes produce the characters in which the standard and URL alphabets differ:
    // fb ff splits into six-bit groups 62, 63 and 60, written "+/8". The fourth byte starts a new
    // group and brings in the padding.
    const unsigned char bytes[] = {0xfb, 0xff, 0x00, 'f'};
    document.PushBack(ToJson(bytes, 4UL, allocator), allocator);
    document.PushBack(ToJson(bytes, 0UL, allocator), allocator);
    // The length of 4 is ignored when there is no buffer.
    document.PushBack(ToJson(static_cast<const unsigned char*>(nullptr), 4UL, allocator), allocator);
    EXPECT_EQ(compact(document), R"(["+/8AZg==",null,null])")
        << "standard alphabet; no bytes give null, not \"\"";
}

TEST(JsonBytes, FromBase64) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        unsigned long length;  // 77: left as it was
        // Holds the trailing zero as well, so its size is one more than length.
        std::string bytes;
    };
    // Failures come in two kinds. A string with nothing to decode, or with undecodable text, sets
    // the length to 0; a value that is not a string leaves the length at 77. The header is cut off
    // as in the text form, and a NUL ends the text: of "Zm9v", NUL, "YmFy" only "foo" is decoded.
    const Case cases[] = {
        {"data-URL header", R"(["data:application/octet-stream;base64,AQID"])", true, 3,
         std::string("\1\2\3\0", 4)},
        {"plain", R"(["Zm9vYmFy"])", true, 6, std::string("foobar\0", 7)},
        {"up to the first NUL", R"(["Zm9v\u0000YmFy"])", true, 3, std::string("foo\0", 4)},
        {"empty string", R"([""])", false, 0, ""},
        {"undecodable", R"(["%%%%"])", false, 0, ""},
        {"number", "[5]", false, 77, ""},
        {"null", "[null]", false, 77, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        unsigned char sentinel = 1;
        unsigned char* data = &sentinel;
        unsigned long length = 77;
        EXPECT_EQ(FromBase64(document[0], data, length), c.result);
        EXPECT_EQ(length, c.length);
        // Only a successful read allocates. Otherwise the pointer still refers to the local byte
        // and must not be freed.
        if (c.result) {
            std::unique_ptr<unsigned char[]> owned(data);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), c.bytes.size()), c.bytes)
                << "the bytes and one zero byte after them";
        } else {
            EXPECT_EQ(data, &sentinel);
        }
    }
}

// The member forms of the payload records: uint32, int32, real, text and bool.
TEST(JsonValueForms, WrittenFormsReadBackAndForeignFormsAreIgnored) {
    rapidjson::Document document(rapidjson::kObjectType);
    Allocator& allocator = document.GetAllocator();
    // Stored as a double, so that the text is 2.0 and floatFromJson takes it back; written as the
    // integer 2 it would be refused.
    document.AddMember("real", static_cast<double>(2.0F), allocator);
    document.AddMember("big", 3000000000U, allocator);
    document.AddMember("neg", -1, allocator);
    document.AddMember("int", 2, allocator);
    EXPECT_EQ(compact(document), R"({"real":2.0,"big":3000000000,"neg":-1,"int":2})");

    // Parsed again from the text, so the readers see the number kinds that the written form yields
    // and not those held in memory.
    rapidjson::Document read = parse(compact(document));
    float real = 0;
    EXPECT_TRUE(floatFromJson(read, real, "real"));
    EXPECT_EQ(real, 2.0F);
    EXPECT_FALSE(floatFromJson(read, real, "int")) << "an integer in a real slot is not taken";
    unsigned int unsignedValue = 9;
    // The sign decides: -1 is refused and the 9 stays, while 3000000000 fits. For int32 below it
    // is the reverse, as 3000000000 is above its range.
    EXPECT_FALSE(uint32FromJson(read, unsignedValue, "neg"));
    EXPECT_EQ(unsignedValue, 9U);
    EXPECT_TRUE(uint32FromJson(read, unsignedValue, "big"));
    EXPECT_EQ(unsignedValue, 3000000000U);
    int32_t signedValue = 9;
    EXPECT_FALSE(int32FromJson(read, signedValue, "big"));
    EXPECT_EQ(signedValue, 9);

    rapidjson::Document texts = parse(R"({"s": "a\u0000b", "n": 1})");
    std::string text = "kept";
    EXPECT_FALSE(stringFromJson(texts, text, "n"));
    EXPECT_EQ(text, "kept");
    // The string is cut at its NUL, so "b" is lost even though the read reports success.
    EXPECT_TRUE(stringFromJson(texts, text, "s"));
    EXPECT_EQ(text, "a");
}

TEST(JsonGuids, FromStringsOnly) {
    // Braces and capital letters are accepted on input; the text written back has neither.
    rapidjson::Document document =
        parse(R"({"g": "{00112233-4455-6677-8899-AABBCCDDEEFF}", "short": "0011", "n": 5})");
    common::uuids::Guid guid;
    EXPECT_TRUE(guidFromJson(document, guid, "g"));
    EXPECT_EQ(common::uuids::to_string(guid), "00112233-4455-6677-8899-aabbccddeeff");
    // A value that is not a string fails and leaves the GUID as it was.
    EXPECT_FALSE(guidFromJson(document, guid, "n"));
    EXPECT_EQ(common::uuids::to_string(guid), "00112233-4455-6677-8899-aabbccddeeff");
    // A string that is too short is still reported as read, and it clears the earlier GUID. A
    // caller that needs a real one has to compare it with the all-zero value, as the next line
    // does.
    EXPECT_TRUE(guidFromJson(document, guid, "short"));
    EXPECT_EQ(guid, common::uuids::Guid()) << "fewer than 32 digits give the all-zero GUID";
    // The overload without a name takes the value itself, here the string member.
    EXPECT_TRUE(guidFromJson(document["g"], guid));
    EXPECT_FALSE(guidFromJson(document, guid, "missing"));
}

TEST(JsonTimes, SystemTimeFromStrings) {
    struct Case {
        const char* name;
        const char* text;
        bool result;
        _SYSTEMTIME expected;  // day of week 9 and milliseconds 8 are never touched
    };
    // The date and time may be joined by "T" or a space, and a date alone sets the time fields to
    // 0. Numbers are cut to 16 bits without a range check: 99999 - 65536 = 34463 seconds. A time
    // without minutes is refused, and the fields all keep their starting values.
    const Case cases[] = {
        {"full", "2021-03-04T05:06:07Z", true, {2021, 3, 9, 4, 5, 6, 7, 8}},
        {"space", "2021-03-04 05:06:07", true, {2021, 3, 9, 4, 5, 6, 7, 8}},
        {"date", "1900-05-06", true, {1900, 5, 9, 6, 0, 0, 0, 8}},
        {"16 bits kept", "2021-03-04T05:06:99999", true, {2021, 3, 9, 4, 5, 6, 34463, 8}},
        {"too short", "2021-03-04T05", false, {1, 1, 9, 1, 1, 1, 1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document(rapidjson::kObjectType);
        // StringRef stores the pointer without copying. The texts are string literals, so they
        // outlive the document.
        document.AddMember("t", rapidjson::StringRef(c.text), document.GetAllocator());
        // The ones show which fields are written, and the 9 and 8 mark the two that a string does
        // not set.
        _SYSTEMTIME time{1, 1, 9, 1, 1, 1, 1, 8};
        EXPECT_EQ(systemtimeFromJson(document, time, "t"), c.result);
        // Compares all eight fields in one go, so a stray write to the day of week or the
        // milliseconds would also show.
        EXPECT_EQ(std::memcmp(&time, &c.expected, sizeof(time)), 0);
    }
    // A date given as a plain number is refused; the reader needs a string.
    rapidjson::Document document = parse(R"({"t": 20210304})");
    _SYSTEMTIME time{};
    EXPECT_FALSE(systemtimeFromJson(document, time, "t"));
}

}  // namespace
