// Custom date formats, the date kinds of text-field types and the validity of document dates.
#include "common/document/date_format.h"

#include <algorithm>
#include <array>
#include <deque>

#include "common/document/date_utils.h"
#include "common/log/provider.h"
#include "common/strings/string_utils.h"

namespace common::dateutils {
namespace {

std::string formatted(tm const& date, char const* pattern) {
    std::array<char, 64> buffer{};
    // strftime returns 0 when the text does not fit the buffer, whose contents are then
    // unspecified; building the string from the returned length gives an empty text in that case.
    std::size_t const length = std::strftime(buffer.data(), buffer.size(), pattern, &date);
    return {buffer.data(), length};
}

bool isLetter(char c, char upper) {
    return c == upper || c == static_cast<char>(upper - 'A' + 'a');
}

// Years beyond what the Gregorian day numbers hold cannot be compared with today.
constexpr int kLastTmYear = 9999 - 1900;

}  // namespace

bool applyCustomDateFormat(tm const& date, std::string const& format, std::string& out, bool strict) {
    common::log::provider scope("dateutils::applyCustomDateFormat", common::log::level::Info);
    scope.print(common::log::level::Debug, "current date format: {}", format);

    // The first pass counts the letters over the whole format, in either case, and queues all
    // other characters as separators: "DD.MM.YYYY" gives 2, 2, 4 and two dots.
    int days = 0;
    int months = 0;
    int years = 0;
    std::deque<char> separators;
    for (char const c : format) {
        if (isLetter(c, 'D')) {
            ++days;
        } else if (isLetter(c, 'M')) {
            ++months;
        } else if (isLetter(c, 'Y')) {
            ++years;
        } else {
            separators.push_back(c);
        }
    }
    // A single Y asks for the four-digit year. The variable years stays 1, since the writing loop
    // steps over the format by it.
    int const yearDigits = years == 1 ? 4 : years;

    // A count of 0 reaches the strict branch too, so strict mode also refuses a format without a
    // day, such as "MM/YYYY"; month and year work the same way. Without strict the text just stays
    // empty.
    std::string dayText;
    if (days == 1) {
        dayText = std::to_string(date.tm_mday);
    } else if (days == 2) {
        dayText = formatted(date, "%d");
    } else if (strict) {
        scope.print(common::log::level::Error, "count D in date format > 2");
        return false;
    }
    std::string monthText;
    if (months == 3) {
        monthText = formatted(date, "%b");
    } else if (months == 2) {
        monthText = formatted(date, "%m");
    } else if (months == 1) {
        monthText = std::to_string(date.tm_mon + 1);
    } else if (strict) {
        scope.print(common::log::level::Error, "count M in date format > 3");
        return false;
    }
    std::string yearText;
    if (yearDigits == 4) {
        yearText = formatted(date, "%Y");
    } else if (yearDigits == 2) {
        yearText = formatted(date, "%y");
    } else if (strict) {
        scope.print(common::log::level::Error, "count Y in date format != 2||4");
        return false;
    }

    out.clear();
    // Each letter's whole count is consumed at its first run, so a letter split over two runs is
    // written once.
    for (std::size_t i = 0; i < format.size();) {
        // A matched letter has a count of at least 1, so the index always moves on. For 5 March
        // 2024, "dd MMM yyyy" writes 05, steps to index 2, copies the space, and ends as "05 Mar
        // 2024" in the C locale.
        char const c = format[i];
        if (isLetter(c, 'D')) {
            out += dayText;
            i += static_cast<std::size_t>(days);
        } else if (isLetter(c, 'M')) {
            out += monthText;
            i += static_cast<std::size_t>(months);
        } else if (isLetter(c, 'Y')) {
            out += yearText;
            i += static_cast<std::size_t>(years);
        } else {
            if (separators.empty()) {
                break;
            }
            out += separators.front();
            separators.pop_front();
            ++i;
        }
    }
    return true;
}

std::string convertMask(std::string& format) {
    format = common::StringUtils::toUpper(format);
    // The order matters. DD goes first, because the tokens put in later, {MONTH_DD} and {YEAR_DD},
    // contain DD themselves, and YYYY is tried before YY, which would match twice inside it.
    // "dd/MM/yy" becomes "{DAY}/{MONTH_DD}/{YEAR_DD}".
    format = common::StringUtils::Replace(format, "DD", "{DAY}");
    format = common::StringUtils::Replace(format, "MM", "{MONTH_DD}");
    if (format.find("YYYY") != std::string::npos) {
        format = common::StringUtils::Replace(format, "YYYY", "{YEAR}");
    } else {
        format = common::StringUtils::Replace(format, "YY", "{YEAR_DD}");
    }
    return format;
}

std::string getDefaultDateFormat() {
    return "yyyy-MM-dd";
}

common::eFieldsDateSorted getFieldsDateSorted(eVisualFieldType type) {
    // The lists share no number, so the order of the tests below makes no difference; a number put
    // into two lists would get the kind tested first. Of the chip's date fields, 5 is a past date,
    // 4 a not-future date and 3 an expiry date.
    static constexpr int kDate[] = {23, 174, 266, 275, 320, 627, 642, 643, 646, 681, 686};
    static constexpr int kPast[] = {5, 110, 503, 504, 591, 592};
    static constexpr int kExpiry[] = {
        3,   72,  91,  102, 251, 269, 330, 339, 356, 379, 382, 385, 388, 391, 394, 397, 400, 403, 406,
        409, 412, 415, 418, 421, 424, 427, 430, 470, 473, 476, 479, 482, 485, 488, 491, 511, 512, 526,
        529, 532, 535, 538, 541, 544, 547, 550, 553, 556, 559, 562, 565, 568, 571, 574, 577, 580, 583,
        602, 605, 608, 611, 614, 617, 620, 623, 629, 632, 635, 637, 639, 653, 656, 659, 662, 665};
    static constexpr int kNotFuture[] = {
        4,   70,  71,  93,  101, 175, 176, 270, 302, 329, 358, 378, 381, 384, 387, 390, 393, 396, 399, 402,
        405, 408, 411, 414, 417, 420, 423, 426, 429, 446, 469, 472, 475, 478, 481, 484, 487, 490, 524, 527,
        530, 533, 536, 539, 542, 545, 548, 551, 554, 557, 560, 563, 566, 569, 572, 575, 578, 581, 599, 601,
        604, 607, 610, 613, 616, 619, 622, 626, 628, 631, 634, 638, 651, 654, 657, 660, 663, 691};
    auto const holds = [type](auto const& list) {
        return std::find(std::begin(list), std::end(list), static_cast<int>(type)) != std::end(list);
    };
    if (holds(kDate)) {
        return common::eFieldsDateSorted_Date;
    }
    if (holds(kPast)) {
        return common::eFieldsDateSorted_Past;
    }
    if (holds(kExpiry)) {
        return common::eFieldsDateSorted_Expiry;
    }
    if (holds(kNotFuture)) {
        return common::eFieldsDateSorted_NotFuture;
    }
    return common::eFieldsDateSorted_NotDate;
}

int isDateValid(tm date, int graceMonths, common::eFieldsDateSorted kind) {
    // A five-digit year read from a document answers "not a date" instead of throwing.
    if (!isValid(date) || date.tm_year > kLastTmYear) {
        return 11;
    }
    long const today = toJulianDate(fromJulianDate(todayJulianDate()));
    switch (kind) {
        case common::eFieldsDateSorted_Expiry: {
            // The date is a by-value copy, so the shift does not reach the caller. The clamp
            // limits it to 40 years either way, and a negative grace moves the expiry earlier. The
            // year is tested again because December 9999 plus one month exceeds the limit.
            addMonths(date, std::clamp(graceMonths, -480, 480));
            if (date.tm_year > kLastTmYear) {
                return 11;
            }
            // The last day still counts: an expiry of 15 January with 3 grace months passes
            // through 15 April and gives 12 from 16 April.
            return toJulianDate(date) < today ? 12 : 1;
        }
        case common::eFieldsDateSorted_Past:
            // Today itself is not past and gives 12, while the not-future case below accepts it.
            return toJulianDate(date) < today ? 0 : 12;
        case common::eFieldsDateSorted_NotFuture:
            return toJulianDate(date) <= today ? 0 : 12;
        // The plain Date kind ends here as well, so even a possible date of that kind gives 11.
        default:
            return 11;
    }
}

}  // namespace common::dateutils
