// Tests of the UTF-8 <-> wide conversions: repair of invalid UTF-8 by the checked reader, refusal by
// the unchecked one, refusal of non-scalar values by the checked writer, and the generic convert.
#include "common/strings/unicode_utils.h"
#include "common/strings/unicode_convert.h"

#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <utf8/checked.h>

namespace {

using common::UnicodeUtils;

// Checks the conversions between UTF-8 and wide text on exact tables, then on random bytes, where
// only general properties can be tested. This helper builds wide texts from numbers, one element
// per code point, so the cases can hold surrogates and values above U+10FFFF, which universal
// character names cannot spell. Such elements need a wchar_t of 32 bits. The last test covers the
// generic convert, which works on strings and on fmt buffers.
std::wstring wide(std::initializer_list<std::uint32_t> codePoints) {
    std::wstring text;
    for (auto cp : codePoints) {
        text.push_back(static_cast<wchar_t>(cp));
    }
    return text;
}

TEST(UnicodeUtils, Utf8ToWideRepairsOrRefuses) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring repaired;  // what Utf8ToWStr gives
        bool valid;             // whether UncheckedUtf8ToWStr accepts the input
    };
    // Each broken sequence becomes one U+FFFD, not each byte: the cut-off E2 82 gives one, the
    // encoded surrogate of three bytes gives one, but two lone continuation bytes give two. The
    // letter after \xFF is written as \x62 because a plain b would be read as another hex digit.
    const Case cases[] = {
        {"empty", "", L"", true},
        {"invalid byte in the middle", "\x61\xFF\x62", wide({0x61, 0xFFFD, 0x62}), false},
        {"ends inside a sequence", "\x61\xE2\x82", wide({0x61, 0xFFFD}), false},
        {"lone continuation bytes", "\x80\x80z", wide({0xFFFD, 0xFFFD, 0x7A}), false},
        {"encoded surrogate", "\xED\xA0\x80", wide({0xFFFD}), false},
        {"largest code point", "\xF4\x8F\xBF\xBF", wide({0x10FFFF}), true},
        {"embedded NUL", std::string("a\0b", 3), wide({0x61, 0, 0x62}), true},
        {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", wide({0xE9, 0x20AC, 0x1F600}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnicodeUtils::Utf8ToWStr(c.utf8), c.repaired);
        if (c.valid) {
            EXPECT_EQ(UnicodeUtils::UncheckedUtf8ToWStr(c.utf8), c.repaired);
        } else {
            EXPECT_THROW(UnicodeUtils::UncheckedUtf8ToWStr(c.utf8), std::exception);
        }
    }
}

TEST(UnicodeUtils, WideToUtf8ChecksScalarValues) {
    struct Case {
        const char* name;
        std::wstring text;
        std::string unchecked;  // UncheckedWStrToUtf8
        bool valid;             // WStrToUtf8 gives the same bytes; otherwise it throws
    };
    // The unchecked writer applies the bit pattern to any value: 0xD800 splits into 1101, 100000
    // and 000000, which gives ED A0 80.
    const Case cases[] = {
        {"empty", L"", "", true},
        {"largest code point", wide({0x10FFFF}), "\xF4\x8F\xBF\xBF", true},
        {"NUL", wide({0}), std::string("\0", 1), true},
        {"one to four bytes", wide({0x41, 0xE9, 0x20AC, 0x1F600}), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         true},
        {"surrogate", wide({0xD800}), "\xED\xA0\x80", false},
        {"above the range", wide({0x110000}), "\xF4\x90\x80\x80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnicodeUtils::UncheckedWStrToUtf8(c.text), c.unchecked);
        if (c.valid) {
            EXPECT_EQ(UnicodeUtils::WStrToUtf8(c.text), c.unchecked);
            // Only valid text is read back, since the bytes of a surrogate would return as U+FFFD.
            EXPECT_EQ(UnicodeUtils::Utf8ToWStr(c.unchecked), c.text);
        } else {
            EXPECT_THROW(UnicodeUtils::WStrToUtf8(c.text), utf8::invalid_code_point);
        }
    }
    try {
        // The valid letter in front shows that the exception reports the offending element and not
        // simply the first one.
        UnicodeUtils::WStrToUtf8(wide({0x61, 0xDFFF}));
        FAIL() << "a surrogate was accepted";
    } catch (const utf8::invalid_code_point& e) {
        EXPECT_EQ(e.code_point(), 0xDFFFu);
    }
}

TEST(UnicodeUtils, ArbitraryBytesAlwaysGiveScalarValues) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        // The length may be 0, so the empty input is among the rounds.
        std::string bytes(std::uniform_int_distribution<int>(0, 64)(random), '\0');
        for (auto& b : bytes) {
            // Mostly high bytes, so lead and continuation bytes meet in every combination.
            b = static_cast<char>(byte(random) | (round % 2 ? 0x80 : 0));
        }
        const std::wstring text = UnicodeUtils::Utf8ToWStr(bytes);
        const std::string again = UnicodeUtils::WStrToUtf8(text);  // throws on any non-scalar element
        EXPECT_TRUE(utf8::is_valid(again.begin(), again.end()));
        // Repair must leave valid input alone, so it has to come back byte for byte. Invalid input
        // cannot, because the replacement characters change it.
        if (utf8::is_valid(bytes.begin(), bytes.end())) {
            EXPECT_EQ(again, bytes);
        }
    }
}

TEST(UnicodeConvert, AppendsToTheDestination) {
    std::string target = "head:";
    // The destination keeps what it held, so a caller who wants only the new text must pass an
    // empty one.
    common::unicode_utils::details::convert(std::string("tail"), target);
    EXPECT_EQ(target, "head:tail");
    common::unicode_utils::details::convert(std::string(), target);
    EXPECT_EQ(target, "head:tail");

    fmt::basic_memory_buffer<wchar_t, 255> source;
    const std::wstring text = wide({0x61, 0xE9, 0x20AC, 0x1F600});
    source.append(text.data(), text.data() + text.size());
    fmt::basic_memory_buffer<char, 255> destination;
    // The prefix shows that buffers are appended to as well, just like strings.
    destination.append(std::string_view("> "));
    common::unicode_utils::details::convert(source, destination);
    EXPECT_EQ(fmt::to_string(destination), "> a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

    fmt::basic_memory_buffer<wchar_t, 255> empty;
    fmt::basic_memory_buffer<char, 255> untouched;
    // An empty source must add nothing, not even a terminator.
    common::unicode_utils::details::convert(empty, untouched);
    EXPECT_EQ(untouched.size(), 0u);
}

}  // namespace
