// Splitting a date text by the patterns of its mask's pieces and reading each piece by the kind of
// its sub-field: day, month (number or name), year or Japanese era.
#include "common/document/date_parse/date_parse.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
// GCC 12 warns inside std::regex's own state copies at -O1 (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <vector>

#include "common/document/date_utils.h"
#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"
#include "legacy/field_mask.h"
#include "legacy/sub_field_catalogue.h"

namespace common::dateutils {
namespace {

constexpr int16_t kDayKind = 105;
constexpr int16_t kMonthKind = 106;
constexpr int16_t kYearKind = 107;
constexpr uint16_t kJapanese = 1041;
constexpr int kThai = 1054;
// The regex matcher recurses once per character a repetition takes, so a text far longer than any
// date (a run of blanks, say) could exhaust the stack; such a text does not fit any date mask.
constexpr std::size_t kMaxTextLength = 256;

bool contains(std::string const& text, char const* what) {
    return text.find(what) != std::string::npos;
}

bool onlyOf(std::string const& text, bool allowX) {
    for (char const c : text) {
        if (!((c >= '0' && c <= '9') || (allowX && c == 'X'))) {
            return false;
        }
    }
    return true;
}

std::string fixedText(char const* text, std::size_t size) {
    std::size_t length = 0;
    while (length < size && text[length] != '\0') {
        ++length;
    }
    return {text, length};
}

bool isTrailingNoise(unsigned char c) {
    bool const alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return !alphanumeric && (c < 0x20 || c >= 0x80);
}

// The patterns come from the sub-field catalogue and repeat from call to call; compiling one costs
// far more than matching it, so compiled patterns are kept by their text. The cache is bounded.
std::shared_ptr<std::regex const> compiled(std::string const& pattern) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<std::regex const>> cache;
    constexpr std::size_t kMaxPatterns = 512;
    {
        std::lock_guard<std::mutex> const lock(mutex);
        auto const found = cache.find(pattern);
        if (found != cache.end()) {
            return found->second;
        }
    }
    auto regex = std::make_shared<std::regex const>(pattern, std::regex::ECMAScript);
    std::lock_guard<std::mutex> const lock(mutex);
    if (cache.size() >= kMaxPatterns) {
        cache.clear();
    }
    cache.emplace(pattern, regex);
    return regex;
}

// The literal text of a mask goes into its pattern unescaped, with " *" for each run of spaces: a
// "." stays a wildcard, and a mask may spell its separators as a class ("[./-]") or an optional
// character ("-?"). The matcher backtracks, so a quantifier on a quantifier or on a group ("++",
// "( *)+") takes it minutes over a short text, and so do many repetitions in a row around
// wildcards. Masks built that way fit no date and are refused before matching.
bool literalPartFits(std::string const& pattern) {
    constexpr std::size_t kMaxRepetitions = 4;
    std::size_t repetitions = 0;
    bool afterAtom = false;        // the last item was a character, wildcard, escape or class
    bool afterQuantifier = false;  // the last item was a quantifier
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char const c = pattern[i];
        if (c == '*' || c == '+' || c == '?') {
            if (c == '?' && afterQuantifier) {
                afterQuantifier = false;  // a lazy quantifier: still one repetition
                continue;
            }
            if (!afterAtom || ++repetitions > kMaxRepetitions) {
                return false;
            }
            afterAtom = false;
            afterQuantifier = true;
            continue;
        }
        afterQuantifier = false;
        if (c == '{' || c == '}') {
            return false;
        }
        if (c == '\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
                // A back-reference; its number is read without a bound by the regex compiler.
                return false;
            }
            ++i;
            afterAtom = true;
        } else if (c == '[') {
            std::size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^') {
                ++j;
            }
            // A "]" right after the opening one ends the class ("[]" is empty in these patterns);
            // a number after a backslash is no class member the masks need.
            while (j < pattern.size() && pattern[j] != ']') {
                if (pattern[j] == '\\' && j + 1 < pattern.size() && pattern[j + 1] >= '0' &&
                    pattern[j + 1] <= '9') {
                    return false;
                }
                j += pattern[j] == '\\' ? 2 : 1;
            }
            i = j;
            afterAtom = true;
        } else {
            // A group may not be repeated; an alternative starts afresh.
            afterAtom = c != '(' && c != ')' && c != '|';
        }
    }
    return true;
}

bool search(std::string const& text, std::string const& pattern, std::smatch& match) {
    return std::regex_search(text, match, *compiled(pattern));
}

// Splits the text by the patterns in order; see the repair for texts this does not split.
std::vector<std::string> split(std::string const& mask, std::vector<std::string> const& patterns,
                               std::string& rest) {
    std::vector<std::string> parts;
    bool const growsByCharacter = contains(mask, "D_DD") || contains(mask, "VARIOUS");
    for (std::size_t i = 0; i < patterns.size();) {
        if (patterns[i].empty()) {
            ++i;
            continue;
        }
        std::smatch match;
        if (!search(rest, patterns[i], match)) {
            ++i;
            continue;
        }
        std::string const found = match.str();
        std::string after = match.suffix().str();
        if (!found.empty()) {
            parts.push_back(found);
        }
        bool const atStart = !found.empty() && rest.compare(0, found.size(), found) == 0;
        if (!rest.empty() && !atStart) {
            if (i == 0) {
                break;
            }
            if (parts.size() >= 2 && !found.empty()) {
                // The text skipped over belongs to the previous piece.
                parts[parts.size() - 2] += rest.substr(0, rest.find(found));
            } else if (found.empty() && !parts.empty() && growsByCharacter) {
                parts.back() += rest.front();
                rest.erase(0, 1);
                if (rest.empty()) {
                    break;
                }
                continue;
            } else {
                break;
            }
        }
        rest = std::move(after);
        if (rest.empty()) {
            break;
        }
        ++i;
    }
    return parts;
}

}  // namespace

int parseDate(std::string const& text, std::string& mask, int& day, int& month, int& year, bool& filled,
              bool& monthDefaulted, int language) {
    ListSubField& list = *QSubFieldManager::subFields();
    std::vector<std::string> patterns;
    std::vector<int> indices;
    // A name missing from the catalogue leaves no patterns; the text then fails to split.
    FieldMaskEx::convertSubFieldMask(mask, list, patterns, indices);
    if (text.size() > kMaxTextLength) {
        return 15;
    }
    for (std::size_t i = 0; i < patterns.size() && i < indices.size(); ++i) {
        if (indices[i] < 0 && !literalPartFits(patterns[i])) {
            return 15;
        }
    }

    std::string rest = text;
    while (!rest.empty() && isTrailingNoise(static_cast<unsigned char>(rest.back()))) {
        rest.pop_back();
    }

    std::vector<std::string> parts;
    try {
        parts = split(mask, patterns, rest);
        bool const singleAccepted =
            mask == "{YEAR}" || mask == "{YEAR_DD}" || mask == "{MONTH}" || mask == "{MONTH_DD}";
        if (parts.size() != patterns.size() || (parts.size() <= 1 && !singleAccepted)) {
            std::string separator;
            if (contains(text, "<<")) {
                separator = "<<";
            } else if (contains(text, "XX")) {
                separator = "XX";
            }
            if (separator.empty()) {
                if (contains(mask, "STRINGS_DEF")) {
                    return 15;
                }
                if (contains(mask, "TEXT") || contains(mask, "STRING") || contains(mask, "WORD")) {
                    return 0;
                }
                return 15;
            }
            if (text.compare(0, separator.size(), separator) == 0 && mask.compare(0, 5, "{YEAR") == 0) {
                return 12;
            }
            rest = common::StringUtils::Replace(text, separator, "01");
            parts.clear();
            for (std::string const& pattern : patterns) {
                std::smatch match;
                if (!pattern.empty() && search(rest, pattern, match)) {
                    parts.push_back(match.str());
                    rest = match.suffix().str();
                }
            }
            if (parts.size() != patterns.size()) {
                return 11;
            }
            filled = true;
        }
    } catch (std::regex_error const&) {
        // A pattern of the catalogue that is no valid regex cannot match anything.
        return 15;
    }

    if (parts.empty() || !rest.empty()) {
        return 15;
    }
    common::eJapaneseEra era = common::eJapaneseEra_None;
    for (std::size_t i = 0; i < parts.size() && i < indices.size(); ++i) {
        if (indices[i] < 0 || indices[i] >= list.count()) {
            continue;
        }
        CVisualSubField const& sub = list[indices[i]];
        std::string const& part = parts[i];
        if (sub.fieldType == 0 && sub.lcid == kJapanese) {
            era = getJapaneseEra(part);
        } else if (sub.fieldType == kDayKind) {
            if (!onlyOf(part, true)) {
                return 11;
            }
            if (!contains(part, "X")) {
                day = common::StringUtils::toInt(part, 10);
            }
            if (day >= 32) {
                day = -1;
            }
        } else if (sub.fieldType == kMonthKind) {
            if (!onlyOf(part, true)) {
                std::wstring const name =
                    common::StringUtils::toUpper(common::UnicodeUtils::Utf8ToWStr(part));
                for (int v = 0; sub.variants != nullptr && v < sub.variantCount; ++v) {
                    std::wstring const variant = common::StringUtils::toUpper(
                        common::UnicodeUtils::Utf8ToWStr(fixedText(sub.variants[v], 256)));
                    if (variant == name) {
                        month = v + 1;
                        break;
                    }
                }
                while (month > 12) {
                    month -= 12;
                }
                if (month == 0) {
                    return 11;
                }
            } else if (!contains(part, "X")) {
                month = common::StringUtils::toInt(part, 10);
            }
            if (month == -1 || month == 0) {
                month = 1;
                monthDefaulted = true;
            }
            if (month > 12 && month != 99) {
                return 11;
            }
        } else if (sub.fieldType == kYearKind) {
            if (!onlyOf(part, false)) {
                return 11;
            }
            year = common::StringUtils::toInt(part, 10);
            if (year < -1 || (language == kThai && static_cast<unsigned>(year) > 2643u)) {
                year = -1;
            }
        }
    }
    if (era != common::eJapaneseEra_None) {
        year = convertJapaneseYear(year, era);
    }
    return -1;
}

}  // namespace common::dateutils
