// Custom date formats (checked against Python's strftime in the C locale for every day of
// 1999-2030), mask conversion, the date kinds of field types, and date validity through the
// replaceable source of today's date.
#include "common/document/date_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/document/date_utils.h"
#include "common/log/log_test_support.h"
#include "common/log/logger.h"
#include "support/tools.h"

namespace du = common::dateutils;

namespace {

// The shared logger switched on at Debug with a recording writer, for one scope.
class LogCapture {
public:
    // wasEnabled_ is read before the logger is switched on, so that the destructor can put back
    // the state found here. The logger is shared by the whole process, so the writer added to it
    // has to be removed again.
    LogCapture() {
        writer_->lvl(common::log::level::Debug);
        logger_->lvl(common::log::level::Debug);
        logger_->addWriter(writer_);
        wasEnabled_ = logger_->isEnabled();
        switchTo(true);
    }
    ~LogCapture() {
        switchTo(wasEnabled_);
        logger_->removeWriter(writer_);
        logger_->lvl(common::log::level::Info);
    }
    // A copy would switch the logger back and remove the writer a second time when destroyed.
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    // The texts of the lines with the tag at the level, without the elapsed time the scope logger
    // appends (" (1.5ms)").
    std::vector<std::string> lines(std::string const& tag, common::log::level lvl) const {
        std::vector<std::string> texts;
        for (auto const& line : writer_->lines) {
            if (line.tag == tag && line.level == lvl) {
                std::string text = line.text;
                // Cuts at the last " (" and only when the text ends in "ms)": "x (a) (1.5ms)"
                // becomes "x (a)", and a text that merely holds brackets stays whole. The size
                // test keeps size() - 3 from wrapping below zero.
                std::size_t const elapsed = text.rfind(" (");
                if (elapsed != std::string::npos && text.size() > 3 &&
                    text.compare(text.size() - 3, 3, "ms)") == 0) {
                    text.erase(elapsed);
                }
                texts.push_back(text);
            }
        }
        return texts;
    }

private:
    // A locked logger is switched through a call of its own. The lock is asked about at every
    // switch, so constructor and destructor each follow the state they find.
    void switchTo(bool on) {
        if (logger_->isEnableLocked()) {
            logger_->enableLocked(on);
        } else {
            logger_->enable(on);
        }
    }

    std::shared_ptr<common::log::logger> logger_ = common::log::logger::instance();
    std::shared_ptr<paravon_test::RecordingWriter> writer_ =
        std::make_shared<paravon_test::RecordingWriter>();
    bool wasEnabled_ = false;
};

// Must equal the tag the formatter logs under; with another one lines() returns nothing and the
// comparisons fail.
constexpr char kTag[] = "dateutils::applyCustomDateFormat";

TEST(DateFormatTest, CustomFormatsOfOneDate) {
    // Day and month differ and both have one digit, so swapped parts and missing padding show.
    tm const date = du::date(2024, 3, 5);
    // "D-M-D" holds two D, so the first writes "05" and skips "D-", M writes "3", the second "-"
    // is copied and the last D writes "05" again: "053-05". In "DD.MM.DD" the four D write
    // nothing, and the skip takes "DD.M" with it.
    struct Case {
        char const* format;
        bool strict;
        bool result;
        char const* out;
    } const cases[] = {
        {"YYMMDD", true, true, "240305"},
        {"D.M.YY", true, true, "5.3.24"},
        {"dd MMM yyyy", true, true, "05 Mar 2024"},
        {"DD.MM.YYYY", true, true, "05.03.2024"},
        {"yyyy-MM-dd", true, true, "2024-03-05"},
        {"MM/YYYY", false, true, "03/2024"},
        {"MM/Y", false, true, "03/2024"},  // a single Y means four digits
        {"DD.MM", false, true, "05.03"},
        // Two runs of one letter count together; the walk skips the whole count at the first run,
        // separators included.
        {"DD.MM.DD", false, true, "03"},
        {"D-M-D", false, true, "053-05"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        std::string out = "unchanged";
        bool const result = du::applyCustomDateFormat(date, c.format, out, c.strict);
        EXPECT_EQ(result, c.result || !c.strict);
        if (result) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(DateFormatTest, StrictFailuresLogOneErrorAndKeepTheOutput) {
    // Every format here breaks just one rule, so one Error line is due. A missing letter gives the
    // same line as one too many: "MM/YYYY" has no D and is still reported as "> 2".
    struct Case {
        char const* format;
        char const* line;
    } const cases[] = {
        {"MM/YYYY", "count D in date format > 2"},       {"DDD.MM.YYYY", "count D in date format > 2"},
        {"DD.MMMM.YYYY", "count M in date format > 3"},  {"DD.YYYY", "count M in date format > 3"},
        {"DD.MM.YYY", "count Y in date format != 2||4"}, {"DD.MM", "count Y in date format != 2||4"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        LogCapture log;
        std::string out = "unchanged";
        EXPECT_FALSE(du::applyCustomDateFormat(du::date(2024, 3, 5), c.format, out, true));
        EXPECT_EQ(out, "unchanged");
        // Comparing the whole list also fails on a second error line. The Debug line is expected
        // even though the format is refused.
        EXPECT_EQ(log.lines(kTag, common::log::level::Error), std::vector<std::string>{c.line});
        EXPECT_EQ(log.lines(kTag, common::log::level::Debug),
                  std::vector<std::string>{std::string("current date format: ") + c.format});
    }
}

// Every day of 1999-2030 in the four formats documents use, against Python's strftime in the C
// locale (Python writes the unpadded forms from the date's own numbers).
TEST(DateFormatTest, EveryDayMatchesPythonStrftime) {
    char const* python = "/usr/bin/python3";
    if (!paravon_test::haveTool(python)) {
        GTEST_SKIP() << "no /usr/bin/python3";
    }
    // Prints four words per day, in the order of the formats below. Underscores stand in for the
    // blanks of the third form, because >> splits at white space; the loop turns them back.
    std::string const script =
        "import datetime, locale\n"
        "locale.setlocale(locale.LC_ALL, 'C')\n"
        "d = datetime.date(1999, 1, 1)\n"
        "while d.year <= 2030:\n"
        "    print(d.strftime('%y%m%d'), d.strftime('%d.%m.%Y'), d.strftime('%d_%b_%Y'),\n"
        "          '%d.%d.%s' % (d.day, d.month, d.strftime('%y')))\n"
        "    d += datetime.timedelta(days=1)\n";
    paravon_test::TempDir folder;
    paravon_test::writeFile(folder.file("days.py"), script);
    auto const result =
        paravon_test::runTool(std::string("LC_ALL=C ") + python + " " + folder.file("days.py"));
    ASSERT_TRUE(result.ok);
    std::istringstream lines(result.output);
    char const* formats[] = {"YYMMDD", "DD.MM.YYYY", "dd MMM yyyy", "D.M.YY"};
    long days = 0;
    // Stepping by day number tests fromJulianDate as well, across month ends and leap days.
    for (long jdn = du::toJulianDate(du::date(1999, 1, 1)); jdn <= du::toJulianDate(du::date(2030, 12, 31));
         ++jdn, ++days) {
        tm const date = du::fromJulianDate(jdn);
        std::string expected[4];
        ASSERT_TRUE(lines >> expected[0] >> expected[1] >> expected[2] >> expected[3]);
        for (char& c : expected[2]) {
            c = c == '_' ? ' ' : c;
        }
        for (int f = 0; f < 4; ++f) {
            std::string out;
            ASSERT_TRUE(du::applyCustomDateFormat(date, formats[f], out, true));
            ASSERT_EQ(out, expected[f]) << formats[f] << " day " << jdn;
        }
    }
    std::string extra;
    // Nothing may be left over, so both sides end on the same day. 32 years of 365 days plus the
    // eight leap days from 2000 to 2028 make 11688.
    EXPECT_FALSE(lines >> extra);
    EXPECT_EQ(days, 11688);
}

TEST(DateFormatTest, ConvertMask) {
    // Only the longer groups become sub-fields; single letters are just put in upper case. The
    // inserted names contain "DD" themselves, so the day must not be looked for inside {MONTH_DD}
    // or {YEAR_DD}.
    struct Case {
        char const* format;
        char const* mask;
    } const cases[] = {
        {"YY-MM", "{YEAR_DD}-{MONTH_DD}"},
        {"dd.MM.yyyy", "{DAY}.{MONTH_DD}.{YEAR}"},
        {"yyyy-MM-dd", "{YEAR}-{MONTH_DD}-{DAY}"},
        {"ddMMyy", "{DAY}{MONTH_DD}{YEAR_DD}"},
        {"d.M.y", "D.M.Y"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        std::string format = c.format;
        EXPECT_EQ(du::convertMask(format), c.mask);
        EXPECT_EQ(format, c.mask);
    }
    EXPECT_EQ(du::getDefaultDateFormat(), "yyyy-MM-dd");
}

TEST(DateFormatTest, FieldTypesSortedByKind) {
    int counts[5] = {};
    for (int type = -10; type < 2000; ++type) {
        int const kind = du::getFieldsDateSorted(static_cast<eVisualFieldType>(type));
        // Negative and very high numbers must get a kind too. The bounds are fatal checks because
        // kind indexes counts right after them.
        ASSERT_GE(kind, 0);
        ASSERT_LE(kind, 4);
        ++counts[kind];
    }
    // Totals over all the types tried: one that gains or loses a date kind changes a total. Two
    // types that trade kinds do not, which is what the single samples below are for.
    EXPECT_EQ(counts[1], 11);
    EXPECT_EQ(counts[3], 6);
    EXPECT_EQ(counts[2], 75);
    EXPECT_EQ(counts[4], 78);
    struct Case {
        int type;
        common::eFieldsDateSorted kind;
    } const cases[] = {{3, common::eFieldsDateSorted_Expiry},    {5, common::eFieldsDateSorted_Past},
                       {4, common::eFieldsDateSorted_NotFuture}, {23, common::eFieldsDateSorted_Date},
                       {0, common::eFieldsDateSorted_NotDate},   {691, common::eFieldsDateSorted_NotFuture},
                       {665, common::eFieldsDateSorted_Expiry},  {686, common::eFieldsDateSorted_Date}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(du::getFieldsDateSorted(static_cast<eVisualFieldType>(c.type)), c.kind);
    }
}

// A fixed day keeps the validity results independent of the clock.
long today() {
    return 2460477;  // 15 June 2024
}

class DateValidityTest : public ::testing::Test {
protected:
    void SetUp() override { du::setTodayJulianDateSource(&today); }
    // TearDown also runs after a failed assertion, so the fixed day does not carry over into later
    // tests.
    void TearDown() override { du::setTodayJulianDateSource(nullptr); }
};

TEST_F(DateValidityTest, RulesOfEachKind) {
    struct Case {
        tm date;
        // Months added to an expiry date before it is compared with today; negative ones are taken
        // off. 15 May 2024 plus 1 is today and still valid, while 15 June 2025 minus 13 is 15 May
        // 2024 and expired. The limit of 480 holds in both directions.
        int grace;
        common::eFieldsDateSorted kind;
        // A good expiry date gives 1, a good past or not-future date 0. 12 means the rule is
        // broken, and 11 that no judgement was made: no such day, out of range, or a kind without
        // a rule. Past excludes today, NotFuture allows it.
        int result;
    } const cases[] = {
        // an expiry date one month ago
        {du::date(2024, 5, 15), 2, common::eFieldsDateSorted_Expiry, 1},
        {du::date(2024, 5, 15), 0, common::eFieldsDateSorted_Expiry, 12},
        {du::date(2024, 5, 15), 1, common::eFieldsDateSorted_Expiry, 1},
        {du::date(2024, 6, 14), 0, common::eFieldsDateSorted_Expiry, 12},
        {du::date(2024, 6, 15), 0, common::eFieldsDateSorted_Expiry, 1},
        {du::date(2025, 6, 15), -11, common::eFieldsDateSorted_Expiry, 1},
        {du::date(2025, 6, 15), -13, common::eFieldsDateSorted_Expiry, 12},
        // 600 grace months count as 480: forty years, not fifty
        {du::date(1984, 7, 1), 600, common::eFieldsDateSorted_Expiry, 1},
        {du::date(1984, 5, 1), 600, common::eFieldsDateSorted_Expiry, 12},
        {du::date(1984, 5, 1), 480, common::eFieldsDateSorted_Expiry, 12},
        {du::date(2064, 7, 1), -600, common::eFieldsDateSorted_Expiry, 1},
        {du::date(2024, 6, 15), 0, common::eFieldsDateSorted_Past, 12},
        {du::date(2024, 6, 14), 0, common::eFieldsDateSorted_Past, 0},
        {du::date(2024, 6, 15), 0, common::eFieldsDateSorted_NotFuture, 0},
        {du::date(2024, 6, 16), 0, common::eFieldsDateSorted_NotFuture, 12},
        {du::date(2024, 6, 15), 0, common::eFieldsDateSorted_Date, 11},
        {du::date(2024, 6, 15), 0, common::eFieldsDateSorted_NotDate, 11},
        {du::date(2024, 2, 30), 0, common::eFieldsDateSorted_Past, 11},
        {du::date(1899, 12, 31), 0, common::eFieldsDateSorted_Past, 11},
        // beyond what day numbers hold: refused instead of thrown
        {du::date(10000, 1, 1), 0, common::eFieldsDateSorted_Past, 11},
        {du::date(10000, 1, 1), 0, common::eFieldsDateSorted_Expiry, 11},
        {du::date(9999, 12, 1), 1, common::eFieldsDateSorted_Expiry, 11},
        {du::date(9999, 12, 1), 0, common::eFieldsDateSorted_Expiry, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date.tm_year + 1900 << "-" << c.date.tm_mon + 1 << "-"
                                        << c.date.tm_mday << " grace " << c.grace << " kind " << c.kind);
        EXPECT_EQ(du::isDateValid(c.date, c.grace, c.kind), c.result);
    }
}

TEST(DateLogTest, RefusedDayNumberLogsOneLine) {
    LogCapture log;
    // This day number is 31 December 1399. A refused number gives a zeroed tm, and tm_mday 0 is
    // the sign to look for, as tm_year 0 alone would mean 1900.
    tm const t = du::fromJulianDate(2232399);
    EXPECT_EQ(t.tm_year, 0);
    EXPECT_EQ(t.tm_mday, 0);
    auto const lines = log.lines("DateUtils", common::log::level::Info);
    ASSERT_EQ(lines.size(), 1u);
    // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(lines[0].rfind("EXCEPTION!!! fromJulianDate: invalid gregorian date: ", 0), 0u) << lines[0];
}

}  // namespace
