// The bank-card face parser over recognised lines: the number, date, code and name rules, the
// payment systems of the public Luhn-valid test numbers (checked by Python first, so the table
// holds real test numbers), and a capturing log writer that must never see a card number.
#include "common/document/bank_card_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/log/log_test_support.h"
#include "common/log/logger.h"
#include "common/strings/unicode_utils.h"
#include "support/tools.h"

namespace {

namespace card = common::bankcardmonoside;
using Fields = std::map<eVisualFieldType, std::wstring>;

// Starts from an empty map, so the result holds only what this text produced. The status check is
// not fatal; on a failure the fields are still returned and compared.
Fields parse(std::wstring const& text) {
    Fields fields;
    EXPECT_EQ(card::parseCardData(text, fields), 0);
    return fields;
}

// Turns the fields into one line such as "25=KEPT NAME;" so that a failed comparison prints
// readable text. The map is sorted by type, so equal maps give equal strings however they were
// filled.
std::string show(Fields const& fields) {
    std::string text;
    for (auto const& [type, value] : fields) {
        text += std::to_string(type) + "=" + common::UnicodeUtils::WStrToUtf8(value) + ";";
    }
    return text;
}

// The character ^ separates the recognised lines. Each row gives the complete expected map, so a
// field too many fails just like a missing one.
TEST(BankCardParser, FaceTextCases) {
    struct Case {
        char const* name;
        std::wstring text;
        Fields expected;
    };
    // Sixteen digits are regrouped 4-4-4-4 and fifteen 4-6-5. In the row with nineteen digits the
    // first sixteen form the number and the remaining "123" becomes the code. 1225 reads as month
    // 12 and year 25, while 1325 is dropped because 13 is no month. In the Cyrillic row the low
    // bytes run 0x30 to 0x39 and then 0x30 to 0x35, so cutting the letters to a byte would produce
    // sixteen digits and a false card number.
    Case const cases[] = {
        {"number, date and name",
         L"4111 1111 1111 1111^12/25^JOHN SMITH",
         {{card::kHolderName, L"JOHN SMITH"},
          {card::kCardNumber, L"4111 1111 1111 1111"},
          {card::kValidThru, L"12/25"}}},
        {"sixteen digits without spaces", L"4111111111111111", {{card::kCardNumber, L"4111 1111 1111 1111"}}},
        {"the 16th digit ends the number",
         L"4111111111111111 X",
         {{card::kCardNumber, L"4111 1111 1111 1111"}}},
        {"fifteen digits at a line end", L"378282246310005", {{card::kCardNumber, L"3782 822463 10005"}}},
        {"valid thru", L"VALID THRU 12/25", {{card::kValidThru, L"12/25"}}},
        {"four digits at a line end", L"1225", {{card::kValidThru, L"12/25"}}},
        {"no month 13", L"1325", {}},
        // A four-digit year is read as its last two digits (the digits would otherwise be cut
        // after "12/20", an expiry twenty-five years early).
        {"month and four-digit year", L"12/2025", {{card::kValidThru, L"12/25"}}},
        {"four-digit year before a name",
         L"01/2031 JANE DOE",
         {{card::kHolderName, L"JANE DOE"}, {card::kValidThru, L"01/31"}}},
        {"nineteen digits",
         L"4111111111111111123",
         {{card::kCardNumber, L"4111 1111 1111 1111"}, {card::kCardCode, L"123"}}},
        {"first number and date stay",
         L"4111 1111 1111 1111^12/25^5555 5555 5555 4444^01/30",
         {{card::kCardNumber, L"4111 1111 1111 1111"}, {card::kValidThru, L"12/25"}}},
        {"upper-case name wins after", L"john smith^JOHN SMITH", {{card::kHolderName, L"JOHN SMITH"}}},
        {"upper-case name wins before", L"JOHN SMITH^john smith", {{card::kHolderName, L"JOHN SMITH"}}},
        {"three letters are no name", L"BOB", {}},
        {"digits stay before letters", L"12 SMITH", {{card::kHolderName, L"12SMITH"}}},
        {"a three-digit code", L"CVC 123", {{card::kCardCode, L"123"}}},
        {"empty lines", L"^^", {}},
        // Letters of other scripts whose low byte looks like a digit are no digits.
        {"Cyrillic letters",
         L"\x0430\x0431\x0432\x0433\x0434\x0435\x0436\x0437\x0438\x0439\x0430\x0431\x0432\x0433"
         L"\x0434\x0435",
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(parse(c.text)), show(c.expected));
    }
}

// Success on empty text does not mean the map was cleared: a caller that reuses a map keeps the
// fields of the previous text.
TEST(BankCardParser, EmptyTextLeavesTheFieldsAlone) {
    Fields fields{{card::kHolderName, L"KEPT NAME"}};
    EXPECT_EQ(card::parseCardData(L"", fields), 0);
    EXPECT_EQ(show(fields), "25=KEPT NAME;");
}

// The output string is replaced, not appended to, even when there are no fields. The parts come
// out as name, number, date although the text had the date before the number.
TEST(BankCardParser, ComposeFullResult) {
    std::wstring out = L"old";
    card::composeFullResult({}, out);
    EXPECT_EQ(out, L"");
    card::composeFullResult(parse(L"JOHN SMITH^12/25^4111 1111 1111 1111"), out);
    EXPECT_EQ(out, L"JOHN SMITH^4111 1111 1111 1111^12/25");
}

// The public test numbers: (number as printed, grouping the parser gives, payment system).
struct TestCard {
    // Digits only, because this form goes onto the command line of the Luhn check and into the
    // search of the log lines.
    char const* number;
    std::wstring printed;
    std::wstring grouped;
    std::wstring system;
};

// The table is built once on first use and lives until the program ends, so the returned reference
// stays valid for both tests that share it.
std::vector<TestCard> const& testCards() {
    static std::vector<TestCard> const cards{
        {"4111111111111111", L"4111 1111 1111 1111", L"4111 1111 1111 1111", L"VISA"},
        {"5555555555554444", L"5555 5555 5555 4444", L"5555 5555 5555 4444", L"Master Card"},
        {"2223003122003222", L"2223 0031 2200 3222", L"2223 0031 2200 3222", L"Master Card"},
        {"378282246310005", L"3782 822463 10005", L"3782 822463 10005", L"American Express"},
        {"6011111111111117", L"6011 1111 1111 1117", L"6011 1111 1111 1117", L"Discover"},
        {"3530111333300000", L"3530 1113 3330 0000", L"3530 1113 3330 0000", L"JCB International"},
        {"6200000000000005", L"6200 0000 0000 0005", L"6200 0000 0000 0005", L"China UnionPay"},
    };
    return cards;
}

TEST(BankCardParser, PublicTestNumbers) {
    std::string numbers;
    for (TestCard const& c : testCards()) {
        // The leading space makes each number a separate argument after the quoted script.
        numbers += std::string(" ") + c.number;
    }
    // This number is used further down outside the table, so it joins the check here.
    numbers += " 30569309025904";
    // Luhn by Python, so the table cannot drift from the published numbers.
    auto const luhn = paravon_test::runTool(
        "/usr/bin/python3 -c 'import sys\n"
        "def ok(n):\n"
        "    d=[int(c) for c in reversed(n)]\n"
        "    return (sum(d[0::2])+sum(sum(divmod(2*x,10)) for x in d[1::2]))%10==0\n"
        "print(all(ok(n) for n in sys.argv[1:]))'" +
        numbers);
    ASSERT_TRUE(luhn.ok);
    EXPECT_EQ(luhn.output, "True\n");

    for (TestCard const& c : testCards()) {
        SCOPED_TRACE(c.number);
        Fields const fields = parse(c.printed + L"^12/28^JANE Q PUBLIC");
        // This check is fatal because the at() call below would throw if the number were missing.
        ASSERT_EQ(fields.count(card::kCardNumber), 1u);
        EXPECT_EQ(fields.at(card::kCardNumber), c.grouped);
        EXPECT_EQ(card::getPaymentSystem(fields.at(card::kCardNumber)), c.system);
        EXPECT_EQ(fields.at(card::kValidThru), L"12/28");
        EXPECT_EQ(fields.at(card::kHolderName), L"JANE Q PUBLIC");
    }
    // Fourteen digits are no card number here; the prefix still names the system.
    EXPECT_EQ(parse(L"3056 9309 0259 04").count(card::kCardNumber), 0u);
    EXPECT_EQ(card::getPaymentSystem(L"30569309025904"), L"Diners Club");
}

TEST(BankCardParser, PaymentSystems) {
    struct Case {
        std::wstring number;
        std::wstring system;
    };
    // Prefixes from 2221 to 2720 are Master Card inside a 22 to 27 span where the neighbours 2220
    // and 2721 give MIR. The number "22" is too short to fall in that range and stays MIR. A
    // single 3 names nothing, since 31, 34 and 36 belong to three different systems, while a
    // single 7 is enough.
    Case const cases[] = {
        {L"4111", L"VISA"},
        {L"5500 0000", L"Master Card"},
        {L"2200 1234", L"MIR"},
        {L"2204 1234", L"MIR"},
        {L"2220 9999", L"MIR"},
        {L"2221 0000", L"Master Card"},
        {L"2720 9999", L"Master Card"},
        {L"2721 0000", L"MIR"},
        {L"22", L"MIR"},
        {L"9123", L""},
        {L"", L""},
        {L"7", L"UEK"},
        {L"36", L"Diners Club"},
        {L"3", L""},
        {L"6712", L"Maestro"},
        {L"62", L"China UnionPay"},
        {L"34", L"American Express"},
        {L"31", L"JCB International"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(common::UnicodeUtils::WStrToUtf8(c.number));
        EXPECT_EQ(card::getPaymentSystem(c.number), c.system);
    }
}

TEST(BankCardParser, NoCardNumberReachesALogLine) {
    auto const logger = common::log::logger::instance();
    auto const writer = std::make_shared<paravon_test::RecordingWriter>();
    writer->lvl(common::log::level::Debug);
    // The logger is one shared instance, so its switch and level are saved here and put back
    // afterwards; otherwise later tests would run with debug logging on.
    bool const wasEnabled = logger->isEnabled();
    auto const oldLevel = logger->lvl();
    logger->enable(true);
    logger->lvl(common::log::level::Debug);
    logger->addWriter(writer);

    std::wstring composed;
    for (TestCard const& c : testCards()) {
        // The text carries the number twice: grouped on the first line, and at the end as bare
        // digits with 999 appended. Both spellings thus pass through the parser while the writer
        // listens.
        Fields fields = parse(c.printed + L"^12/28^JANE Q PUBLIC^" +
                              std::wstring(c.number, c.number + std::strlen(c.number)) + L"999");
        card::composeFullResult(fields, composed);
        // Indexing inserts an empty string when no number was found, so this call cannot throw.
        card::getPaymentSystem(fields[card::kCardNumber]);
    }
    // Written after all parser calls, so it must be the last line the writer holds.
    common::logLine("BankCard", "card text parsed");

    // The logger is restored before the first fatal check, because a failure there leaves the test
    // at once and would skip any clean-up placed below it.
    logger->removeWriter(writer);
    logger->lvl(oldLevel);
    logger->enable(wasEnabled);

    // The writer works: it took the line written on purpose.
    ASSERT_FALSE(writer->lines.empty());
    EXPECT_EQ(writer->lines.back().text, "card text parsed");
    for (auto const& line : writer->lines) {
        for (TestCard const& c : testCards()) {
            std::string const digits = c.number;
            EXPECT_EQ(line.text.find(digits), std::string::npos) << line.text;
            // Looks for the first eight digits with a space in the middle, "4111 1111" for the
            // first card, so a number logged only in part is found as well. For the fifteen-digit
            // card the piece "3782 8224" is still a prefix of the grouped form.
            EXPECT_EQ(line.text.find(digits.substr(0, 4) + " " + digits.substr(4, 4)), std::string::npos)
                << line.text;
            EXPECT_EQ(line.text.find(common::UnicodeUtils::WStrToUtf8(c.grouped)), std::string::npos)
                << line.text;
        }
    }
}

}  // namespace
