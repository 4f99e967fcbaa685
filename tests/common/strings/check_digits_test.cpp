// Check digits of the Romanian personal numeric code and the Kuwaiti civil identification number,
// against a reference written in Python from the published weights, and the unusable inputs.
#include "common/strings/check_digits.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/tools.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Random digit strings with their two check digits, one "number romanian kuwaiti" per line.
constexpr const char* kReference = R"PY(
import random
random.seed(9285)
ro = [int(c) for c in "279146358279"]
kw = [2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
for _ in range(5000):
    n = "".join(random.choice("0123456789") for _ in range(13))
    r = sum(int(d) * w for d, w in zip(n, ro)) % 11
    print(n, 1 if r == 10 else r, 11 - sum(int(d) * w for d, w in zip(n, kw)) % 11)
)PY";

TEST(CheckDigits, AgreeWithPythonReference) {
    if (!paravon_test::haveTool(kPython)) {
        GTEST_SKIP() << "no " << kPython;
    }
    paravon_test::TempDir dir;
    const std::string script = dir.file("check_digits.py");
    paravon_test::writeFile(script, std::string(kReference));
    const auto result = paravon_test::runTool(std::string(kPython) + " " + script);
    ASSERT_TRUE(result.ok);
    std::istringstream lines(result.output);
    std::string number;
    int romanian = 0;
    int kuwaiti = 0;
    int count = 0;
    bool sawEleven = false;
    bool sawRomanianTen = false;
    while (lines >> number >> romanian >> kuwaiti) {
        SCOPED_TRACE(number);
        EXPECT_EQ(common::romcnp::getChecksum(number), romanian);
        EXPECT_EQ(common::kwtpn::getChecksum(number), kuwaiti);
        sawEleven = sawEleven || kuwaiti == 11;
        sawRomanianTen = sawRomanianTen || romanian == 1;
        ++count;
    }
    EXPECT_EQ(count, 5000);
    EXPECT_TRUE(sawEleven);
    EXPECT_TRUE(sawRomanianTen);
}

TEST(CheckDigits, KnownNumbersAndUnusableInput) {
    struct Case {
        const char* number;
        int romanian;
        int kuwaiti;
    };
    const Case cases[] = {
        // 1800101221144: a published sample CNP; only the first 12 digits are read.
        {"1800101221144", 4, 7},  {"180010122114", 4, 7},
        {"18001012211", 10, 7},   // 11 characters: too short for the Romanian code
        {"1800101221", 10, 10},   // 10 characters: too short for both
        {"18001012211X", 10, 7},  // a non-digit in the twelfth place
        {"1800 0122114", 10, 10}, {"", 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(common::romcnp::getChecksum(c.number), c.romanian);
        EXPECT_EQ(common::kwtpn::getChecksum(c.number), c.kuwaiti);
    }
}

}  // namespace
