// Day, month and year read out of a recognised date text by its field mask, placeholder by
// placeholder through the process-wide sub-field catalogue, with the repair of filler marks.
// Kept apart from the calendar code because it stands on the older field model.
#pragma once

#include <string>

namespace common::dateutils {

// Codes: -1 parsed; 0 no split under a free-text mask; 11 a part with wrong characters or an
// impossible month, or a repaired text that still does not split; 12 filler where the mask begins
// with the year; 15 the text does not fit the mask (a pattern that is no valid regex included).
// The mask is trimmed in place; out-values a part does not give keep what the caller set.
int parseDate(std::string const& text, std::string& mask, int& day, int& month, int& year, bool& filled,
              bool& monthDefaulted, int language);

}  // namespace common::dateutils
