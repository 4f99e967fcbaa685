// Mask conversion. Literal template text keeps its pattern meaning (a "." in a date mask stands
// for any separator), but the characters of an alphabet are listed inside a bracket class, so the
// few that would change the class ("\", "]", "[", "^", "-") are escaped there.
#include "legacy/field_mask.h"

#include <cctype>
#include <cstring>
#include <map>

#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"

namespace {

// Rebuilds the text without c in one pass and swaps it in, so the caller's string itself changes.
// Used for "&" in literal text and for the braces when an expansion is compared with its source.
void eraseAll(std::string& text, char c) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch != c) {
            out.push_back(ch);
        }
    }
    text.swap(out);
}

// Each run of spaces becomes " *", matching any number of spaces, none included.
std::string optionalSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            out += " *";
            // The whole run is consumed before the next turn, so "A   B" gives "A *B" with a
            // single quantifier.
            while (i < text.size() && text[i] == ' ') {
                ++i;
            }
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Each code point of the UTF-8 text cut to its low byte.
std::string lowBytes(const std::string& utf8) {
    std::wstring const wide = common::UnicodeUtils::Utf8ToWStr(utf8);
    std::string out;
    out.reserve(wide.size());
    for (wchar_t ch : wide) {
        // One output byte per wide character, so positions in the result count characters and not
        // the bytes of the UTF-8 source.
        out.push_back(static_cast<char>(static_cast<unsigned int>(ch) & 0xFF));
    }
    return out;
}

// Escaping keeps each listed character literal: "A-Z" comes out as "A\-Z", which in a class means
// three characters and not a range.
std::string bracketed(const std::string& chars) {
    std::string out;
    out.reserve(chars.size() + 4);
    for (char c : chars) {
        if (c == '\\' || c == ']' || c == '[' || c == '^' || c == '-') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// strnlen stops at the capacity, so a field filled to its last byte without a terminator is still
// read only within its own array.
std::string textOf(const char* field, std::size_t capacity) {
    return std::string(field, strnlen(field, capacity));
}

}  // namespace

// 1 stands for a mask without "{", made of class letters and literals, and 0 for one that carries
// placeholders.
int FieldMaskEx::typeMask(const std::string& mask) {
    return mask.find('{') == std::string::npos ? 1 : 0;
}

// Cuts a mask into literal parts, kind 0, and the inner texts of bracketed parts, kind -1:
// "{A}/{B}" gives "A", "/", "B" with kinds -1, 0, -1. Both vectors are appended to and not
// cleared. An opener without a closer behind it returns 1 and leaves the parts found before it in
// place.
int FieldMaskEx::splitFixedMask(std::string mask, std::vector<std::string>& parts, std::vector<int>& kinds,
                                char open, char close) {
    std::size_t pos = 0;
    while (true) {
        std::size_t const opener = mask.find(open, pos);
        if (opener == std::string::npos) {
            break;
        }
        // The closer belongs to this opener only when it stands after it.
        std::size_t const closer = mask.find(close, opener + 1);
        if (closer == std::string::npos) {
            return 1;
        }
        // Adjacent placeholders have no text between them, and the test keeps an empty literal
        // part from being recorded there.
        if (opener > pos) {
            parts.push_back(mask.substr(pos, opener - pos));
            kinds.push_back(0);
        }
        parts.push_back(mask.substr(opener + 1, closer - opener - 1));
        kinds.push_back(-1);
        pos = closer + 1;
    }
    if (pos < mask.size()) {
        parts.push_back(mask.substr(pos));
        kinds.push_back(0);
    }
    return 0;
}

// Turns literal text into a pattern and works on a copy, so the caller's mask stays as it was. "&"
// is dropped and "_" counts as a space: "A_B" with addSpaces first becomes " A B " and then " *A
// *B *".
std::string FieldMaskEx::convertMaskToRegExp(std::string& mask, bool addSpaces) {
    std::string text = mask;
    eraseAll(text, '&');
    for (char& c : text) {
        if (c == '_') {
            c = ' ';
        }
    }
    // The outer spaces go on before the runs are collapsed, so a space already at the edge of the
    // text merges with them into one " *".
    if (addSpaces) {
        text = " " + text + " ";
    }
    return optionalSpaces(text);
}

// Yields one pattern per part of the mask, with indices holding the catalogue position of a
// placeholder or -1 for literal text. The caller's mask is trimmed of outer spaces on the way. An
// unknown sub-field name returns 1; by then the mask is trimmed and indices partly filled, but
// parts is still untouched, since it is assigned only at the end.
int FieldMaskEx::convertSubFieldMask(std::string& mask, ListSubField& list, std::vector<std::string>& parts,
                                     std::vector<int>& indices) {
    std::size_t const first = mask.find_first_not_of(' ');
    if (first == std::string::npos) {
        mask.clear();
    } else {
        mask.erase(0, first);
        mask.erase(mask.find_last_not_of(' ') + 1);
    }
    std::vector<std::string> split;
    std::vector<int> kinds;
    splitFixedMask(mask, split, kinds, '{', '}');
    indices.resize(split.size(), 0);
    if (split.empty()) {
        parts.clear();
        return 0;
    }
    // The word "SPACE" anywhere in the mask means the template spells out its own spaces, so
    // literals then get no optional ones around them.
    bool const addSpaces = mask.find("SPACE") == std::string::npos;
    std::vector<std::string> patterns;
    patterns.reserve(split.size());
    for (std::size_t i = 0; i < split.size(); ++i) {
        if (kinds[i] == 0) {
            patterns.push_back(convertMaskToRegExp(split[i], addSpaces));
            indices[i] = -1;
            continue;
        }
        int const index = list.indexOf(split[i].c_str());
        if (index < 0) {
            return 1;
        }
        indices[i] = index;
        CVisualSubField& sub = list[index];
        std::string const subMask = textOf(sub.mask, sizeof sub.mask);
        std::string pattern;
        // A sub-field with variants matches by its list of texts and its mask is not consulted.
        // YEAR_ARABIC_LD is the exception: it goes on to its mask even when it has variants.
        if (sub.variantCount > 0 && sub.variants != nullptr &&
            textOf(sub.name, sizeof sub.name) != "YEAR_ARABIC_LD") {
            std::size_t longest = 0;
            for (int v = 0; v < sub.variantCount; ++v) {
                std::string const variant = common::UnicodeUtils::WStrToUtf8(
                    common::UnicodeUtils::Utf8ToWStr(textOf(sub.variants[v], 256)));
                // A variant at least as long as the longest so far goes to the front, the others
                // to the back. ECMAScript alternation takes the first alternative that matches, so
                // the longest must not stand behind its own prefix: "MAR", "MARCH", "MA" become
                // "MARCH|MAR|MA".
                if (variant.size() >= longest) {
                    pattern = variant + "|" + pattern;
                    longest = variant.size();
                } else {
                    pattern += variant + "|";
                }
            }
            // Each variant leaves one "|" behind it and variantCount is above zero here, so there
            // is a trailing bar to remove.
            pattern.pop_back();
        } else if (subMask == "WORD" || subMask == "STRING" || subMask == "TEXT") {
            // Free-text sub-fields have no pattern of their own; the empty entry still holds their
            // place, so patterns and indices stay aligned.
            pattern.clear();
        } else {
            std::string staticMask = subMask;
            // A static mask that cannot be converted leaves this part with an empty pattern and
            // does not fail the whole mask.
            if (convertStaticMask(staticMask, sub.alphabets, pattern) != 0) {
                pattern.clear();
            }
        }
        patterns.push_back(pattern);
    }
    parts = std::move(patterns);
    return 0;
}

// Runs the overload that fills a vector and joins its parts. The text already in pattern is kept
// and added to, and a failure returns 1 before anything is appended.
int FieldMaskEx::convertSubFieldMask(std::string& mask, ListSubField& list, std::string& pattern,
                                     std::vector<int>& indices) {
    std::vector<std::string> parts;
    if (convertSubFieldMask(mask, list, parts, indices) != 0) {
        return 1;
    }
    // The parts "JAN|FEB" and "/" are joined as "(?:JAN|FEB)/".
    for (const std::string& part : parts) {
        // Variants are alternatives of their own part only: ungrouped, the first and last of
        // them would take the neighbouring parts into their alternatives.
        pattern += part.find('|') != std::string::npos ? "(?:" + part + ")" : part;
    }
    return 0;
}

// Replaces each run of a class letter by the values of the alphabet carrying that letter: "DD"
// with an alphabet D of "0123456789" gives "[0123456789]{2}". Exactly four alphabets are read from
// the pointer. A letter without an alphabet returns 1, and pattern is written only on success.
int FieldMaskEx::convertStaticMask(std::string& mask, CAlphabet* alphabets, std::string& pattern) {
    std::string bytes = lowBytes(mask);
    std::string const work = convertMaskToRegExp(bytes, false);
    std::map<unsigned char, std::string> table;
    for (int k = 0; k < 4; ++k) {
        // A zero apName marks an unused slot. When two alphabets share a name, the later one
        // replaces the earlier in the table.
        if (alphabets[k].apName != 0) {
            table[static_cast<unsigned char>(alphabets[k].apName & 0xFF)] =
                lowBytes(textOf(alphabets[k].apValues, sizeof alphabets[k].apValues));
        }
    }
    std::string out;
    for (std::size_t pos = 0; pos < mask.size();) {
        // The loop runs over the length of the mask while letters come from the converted text.
        // When conversion made that text shorter, as by dropping an "&", the mask is refused here
        // and nothing is read past the end.
        if (pos >= work.size()) {
            return 1;
        }
        auto const c = static_cast<unsigned char>(work[pos]);
        std::size_t run = 0;
        // Upper and lower case count as one run, and the alphabet is then looked up by the run's
        // first letter.
        while (pos + run < work.size() &&
               std::tolower(static_cast<unsigned char>(work[pos + run])) == std::tolower(c)) {
            ++run;
        }
        auto const entry = table.find(c);
        if (entry == table.end()) {
            return 1;
        }
        out += "[" + bracketed(entry->second) + "]{" + std::to_string(run) + "}";
        pos += run;
    }
    pattern = out;
    return 0;
}

// Collects which of the five class letters occur, once each and in the fixed order of the list,
// not of the mask: "DCD" gives "CD".
int FieldMaskEx::getConsistOfStaticMask(std::string& mask, std::string& letters) {
    letters.clear();
    for (char c : std::string("CcDSs")) {
        if (mask.find(c) != std::string::npos) {
            letters.push_back(c);
        }
    }
    return 0;
}

// Classifies by keyword: 4 for "STRINGS", 0 for "WORD" without "STRING", 1 for the remaining hits
// on "STRING" or "_LCID", and 255 when no keyword is present.
int FieldMaskEx::getMaskType(std::string& mask) {
    bool const strings = mask.find("STRINGS") != std::string::npos;
    bool const lcid = mask.find("_LCID") != std::string::npos;
    bool const word = mask.find("WORD") != std::string::npos;
    bool const string = mask.find("STRING") != std::string::npos;
    if (!strings && !lcid && !word && !string) {
        return 255;
    }
    // "STRINGS" also contains "STRING", so it has to be decided before the tests below.
    if (strings) {
        return 4;
    }
    if (word && !string) {
        return 0;
    }
    return 1;
}

int FieldMaskEx::isSemanticEnable(std::string& mask, bool& enabled, std::string& text) {
    enabled = true;
    text = mask;
    std::size_t const marker = text.find("_NOSEM");
    if (marker != std::string::npos) {
        // Six is the length of "_NOSEM". "{NAME_NOSEM}" becomes "{NAME}" in text, while mask keeps
        // its marker.
        text.erase(marker, 6);
        enabled = false;
    }
    return 0;
}

// Reads a block such as "{_@21(abc)@}" into params and cuts it out of the caller's mask. Without a
// complete block it still returns 0, with the mask unchanged and params empty.
int FieldMaskEx::getParamFromMask(std::string& mask, Params& params) {
    params.clear();
    std::size_t const opener = mask.find("{_@");
    if (opener == std::string::npos) {
        return 0;
    }
    // The closer is looked for behind the opener, so "{_@}" holds no block.
    std::size_t const closer = mask.find("@}", opener + 3);
    if (closer == std::string::npos) {
        return 0;
    }
    std::string const block = mask.substr(opener + 3, closer - opener - 3);
    for (const std::string& item : common::StringUtils::Split(block, ',')) {
        std::string name = item;
        std::string value;
        std::size_t const paren = item.find('(');
        if (paren != std::string::npos) {
            name = item.substr(0, paren);
            // The last ")" closes the value, so inner parentheses survive: "21(a(b)c)" gives
            // "a(b)c". If it is missing or stands before the "(", the value runs to the end of the
            // item.
            std::size_t const last = item.rfind(')');
            std::size_t const end = (last == std::string::npos || last < paren) ? item.size() : last;
            value = item.substr(paren + 1, end - paren - 1);
        }
        int key = common::StringUtils::toInt(name, 10);
        // A name may be the option's number, as 21 for PO_LEX; a zero sends the name to the
        // keyword lookup instead.
        if (key == 0) {
            key = processoption::convertProcessOption(name);
        }
        // An option named twice keeps the value of its last mention.
        params[static_cast<eProcessOptions>(key)] = value;
    }
    // The extra two characters cover the closing "@}", so "AB{_@21(x)@}CD" is left as "ABCD".
    mask.erase(opener, closer + 2 - opener);
    return 0;
}

int FieldMaskEx::generateWordPos(std::string& mask, char separator, std::string& text,
                                 std::vector<std::pair<int, int>>& words) {
    std::string copy = mask;
    auto const length = static_cast<int>(mask.size());
    words.clear();
    words.emplace_back(0, length - 1);
    for (std::size_t i = 0; i < copy.size();) {
        if (copy[i] == separator) {
            words.back().second = static_cast<int>(i) - 1;
            words.emplace_back(static_cast<int>(i), length);
            // The next character has moved into position i, so i must not advance. For "AB CD" and
            // a space, the second word therefore starts at 2, counted in the joined text "ABCD".
            // Two separators in a row give a word whose end lies one before its start.
            copy.erase(i, 1);
        } else {
            ++i;
        }
    }
    words.back().second = length - 1;
    text = copy;
    return 0;
}

// Breaks a catalogue sub-field into one placeholder per character of its own mask. A quoted or
// bracketed suffix is left out of the lookup and repeated on each piece: if NUM has the mask "DD",
// then "NUM[1]" becomes "{D[1]}{D[1]}". Anything that cannot be broken up comes back whole in
// braces.
std::string FieldMaskEx::convertToSimpleSubFields(std::string mask) {
    std::size_t const cut = mask.find_first_of("\"[");
    std::string const name = cut == std::string::npos ? mask : mask.substr(0, cut);
    std::string const suffix = cut == std::string::npos ? std::string() : mask.substr(cut);
    std::string result = mask;
    // Date parts are returned whole before the catalogue is consulted, so their own masks never
    // split them.
    if (name.find("DAY") != std::string::npos || name.find("MONTH") != std::string::npos ||
        name.find("YEAR") != std::string::npos) {
        return "{" + mask + "}";
    }
    ListSubField& list = *QSubFieldManager::subFields();
    int const index = list.indexOf(name.c_str());
    if (index >= 0) {
        const CVisualSubField& sub = list[index];
        std::string const own = textOf(sub.mask, sizeof sub.mask);
        int letters = 0;
        for (char c : own) {
            // The character classes of the process's own locale, as the callers set it.
            letters += std::isalpha(static_cast<unsigned char>(c)) != 0 ? 1 : 0;
        }
        // Only a plain mask of two or more letters without variants is split; free text has no
        // fixed characters to split into.
        if (own.find("STRING") == std::string::npos && own.find("TEXT") == std::string::npos &&
            own.find("WORD") == std::string::npos && sub.variantCount == 0 && letters >= 2) {
            result.clear();
            for (char c : own) {
                result += "{" + std::string(1, c) + suffix + "}";
            }
        }
    }
    if (result.empty() || result[0] != '{') {
        result = "{" + result + "}";
    }
    return result;
}

// Rewrites a static mask as placeholders: "DD/C" becomes "{D}{D}/{C}". owners gets one entry per
// character written, the group number or -1, and groups keeps the original placeholder of each
// group. Only out is cleared here, so owners must come in empty for its entries to line up with
// out.
int FieldMaskEx::convertStaticToSubFields(const std::string& mask, std::string& out, std::vector<int>& owners,
                                          std::map<int, std::string>& groups) {
    out.clear();
    int group = 0;
    // Text and owners grow together here, which keeps one owner for each character of out.
    auto const emit = [&](const std::string& text, int owner) {
        out += text;
        owners.insert(owners.end(), text.size(), owner);
    };
    std::size_t pos = 0;
    while (pos < mask.size()) {
        char const c = mask[pos];
        if (c == '{') {
            // The inner text stops at the next "}" and never takes the mask's last character.
            std::size_t end = pos + 1;
            while (end + 1 < mask.size() && mask[end] != '}') {
                ++end;
            }
            std::string const inner = mask.substr(pos + 1, end > pos + 1 ? end - pos - 1 : 0);
            std::string const expanded = convertToSimpleSubFields(inner);
            std::string bare = expanded;
            eraseAll(bare, '{');
            eraseAll(bare, '}');
            // If the expansion differs from the source only by braces, nothing was split and no
            // group is needed. "{NUM}" expanded to "{D}{D}" does differ: groups[0] keeps "{NUM}"
            // and its six characters get owner 0.
            if (bare != inner) {
                groups[group] = "{" + inner + "}";
                emit(expanded, group);
                ++group;
            } else {
                emit("{" + inner + "}", -1);
            }
            pos = end + 1;
            continue;
        }
        std::string placeholder;
        switch (c) {
            case 'C':
                placeholder = "{C}";
                break;
            case 'D':
                placeholder = "{D}";
                break;
            case 'S':
                placeholder = "{S}";
                break;
            case 'A':
            case 's':
                placeholder = "{A}";
                break;
            case 'W':
                placeholder = "{W}";
                break;
            case 'c':
                placeholder = "{b}";
                break;
            case '&':
                // A closing "&" has no character to take along and stands for itself.
                if (pos + 1 < mask.size()) {
                    placeholder = "{&" + std::string(1, mask[pos + 1]) + "}";
                    // Steps over the character taken along with "&", so that in "&C" the C is not
                    // read again as a class letter.
                    ++pos;
                } else {
                    placeholder = "&";
                }
                break;
            default:
                placeholder = std::string(1, c);
                break;
        }
        emit(placeholder, -1);
        ++pos;
    }
    return 0;
}
