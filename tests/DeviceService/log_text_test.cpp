// The escaping of every text the service's log lines show: fixed cases, among them a request that
// tries to forge a log line, the byte limit of request lines, and random byte texts against
// Python's UTF-8 decoder.
#include "DeviceService/ipc/log_text.h"

#include <string>

#include <gtest/gtest.h>

#include "support/log_text_oracle.h"

namespace {

// The text is appended to a prefix of eight characters, which substr(8) then cuts off, so output
// that replaced the prefix would not match a case. The default npos is longer than any text and so
// sets no limit.
std::string logText(const std::string& text, std::size_t limit = std::string::npos) {
    std::string out = "prefix: ";
    paravon::AppendLogText(out, text, limit);
    return out.substr(8);
}

TEST(LogText, ControlCharactersSeparatorsAndBrokenBytesAreEscaped) {
    struct Case {
        const char* name;
        std::string text;
        std::string logged;
    };
    // The explicit length 13 keeps the bytes after the NUL, where a plain literal would end. Some
    // literals are split before "b" because a hex escape takes every hex digit after it: "\x85b"
    // would be read as one escape.
    const Case cases[] = {
        {"printable text", R"({"command":"GetImages"})", R"({"command":"GetImages"})"},
        {"forged line", "not json\n2026-12-17 10:00:00,000 INFO [default] FORGED",
         "not json\\n2026-12-17 10:00:00,000 INFO [default] FORGED"},
        {"carriage return, tab, escape, NUL and DEL", std::string("a\rb\tc\x1b[2Jd\0e\x7f", 13),
         "a\\rb\\tc\\u001B[2Jd\\u0000e\\u007F"},
        {"backslash stays", "C:\\n", "C:\\n"},
        {"well-formed UTF-8 stays", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"C1 control",
         "a\xc2\x85"
         "b\xc2\x9b",
         "a\\u0085b\\u009B"},
        {"line and paragraph separators",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"stray and overlong bytes", "\xff\x80\xc0\xaf", "\\xFF\\x80\\xC0\\xAF"},
        {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"truncated at the end", "ok\xe2\x82", "ok\\xE2\\x82"},
        {"broken in the middle", "\xe2\x82z", "\\xE2\\x82z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logText(c.text), c.logged);
        EXPECT_EQ(logText(c.text).find('\n'), std::string::npos);
    }
}

TEST(LogText, LimitCountsTextBytesAndNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string logged;
    };
    // The limit counts bytes read, not written: "ab\n" with limit 3 gives four characters, as the
    // escaped newline grows to two. The euro sign starts at offset 1, below limit 2, so its three
    // bytes all come out; with limit 4, the "b" at offset 4 is left out.
    const Case cases[] = {
        {std::string(3000, 'q'), 1024, std::string(1024, 'q')},
        {"abc", 0, ""},
        {"ab\n", 3, "ab\\n"},
        {"ab\n", 2, "ab"},
        // A character that begins within the limit is written whole.
        {"a\xe2\x82\xac", 2, "a\xe2\x82\xac"},
        {"a\xe2\x82\xac"
         "b",
         4, "a\xe2\x82\xac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.limit));
        EXPECT_EQ(logText(c.text, c.limit), c.logged);
    }
}

TEST(LogText, RandomBytesAsPythonsUtf8DecoderReadsThem) {
    const auto cases = paravon_test::PythonLogTextCases(3000, 86);
    // No cases means no interpreter to compare with; without the skip, the loop would run zero
    // times and the test would pass unchecked.
    if (cases.empty()) {
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    }
    for (const auto& c : cases) {
        // The assertion ends the test at the first mismatch, and the input is shown as hex since
        // random bytes may not print.
        ASSERT_EQ(logText(c.text), c.expected) << paravon_test::detail::hexOf(c.text);
    }
}

TEST(LogText, LengthTextNamesTheBytes) {
    EXPECT_EQ(paravon::LengthText(0), "[0 bytes]");
    EXPECT_EQ(paravon::LengthText(5242880), "[5242880 bytes]");
}

}  // namespace
