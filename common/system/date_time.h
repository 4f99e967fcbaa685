// Date and time texts of the local clock, and the spreadsheet-style day number of a YYMMDD date
// (days since 1899-12-30), which does not depend on the process's time zone.
#pragma once

#include <string>

namespace common::system {

// Days from 1899-12-30 to 20YY-MM-DD; out-of-range months and days roll over as mktime rolls them
// ("00" is the month or day before). 0 when the text is not exactly six characters.
int getDaysFrom30121899ForYYMMDD(const std::string& yymmdd);

// Local date and time as "YYYY_MM_DD HH_MM_SS".
std::string getCurrentDate();

// Local time as "HH:MM:SS:mmm".
std::string time_in_HH_MM_SS_MMM();

}  // namespace common::system
