// Field masks to patterns: literal parts, placeholder masks through a sub-field list, static masks
// through alphabets, and the mask keywords. The produced patterns must compile under std::regex and
// match the intended sample dates in Node.js's own RegExp engine.
#include "legacy/field_mask.h"

#include <gtest/gtest.h>

#include <cstring>
// GCC 12 warns inside std::regex's own state copies at -O1 (a known false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <string>
#include <vector>

#include "support/tools.h"

namespace {

// Masks are converted to regular expression text, which is compared character by character and
// then, for some masks, run against sample strings. setAlphabet and setSub fill the records that
// give a mask its meaning, and dateList combines them into the list that placeholder names are
// looked up in. Static masks use an alphabet group directly, without such a list. The last test
// goes the whole way: it converts masks, checks them with std::regex, writes the same patterns and
// samples into a script and lets Node.js judge them again.
void setAlphabet(CAlphabet& a, unsigned code, const char* text) {
    a.apName = code;
    std::strcpy(a.apValues, text);
}

void setSub(CVisualSubField& r, const char* name, const char* mask,
            std::vector<std::string> const& variants = {}) {
    std::strcpy(r.name, name);
    std::strcpy(r.mask, mask);
    // Variants from an earlier use are released before the pointer is replaced, so a record can be
    // filled more than once.
    r.free();
    r.variantCount = static_cast<int32_t>(variants.size());
    if (!variants.empty()) {
        // Each row holds 256 bytes, so a variant may have at most 255 characters; strcpy does not
        // check this.
        r.variants = new char[variants.size()][256]();
        for (std::size_t i = 0; i < variants.size(); ++i) {
            std::strcpy(r.variants[i], variants[i].c_str());
        }
    }
    // Every sub-field gets the digits under the name D, which is why a mask of DD comes out as
    // [0123456789]{2}.
    setAlphabet(r.alphabets[2], 'D', "0123456789");
}

// DAY and YEAR as digit masks, MON as month names, TXT a generic part, ORD with variants in length order.
ListSubField dateList() {
    ListSubField list;
    // The position in this list is what the conversion reports as an index, so reordering the
    // entries changes the expected indices in the tests below.
    list.resize(6);
    setSub(list[0], "DAY", "DD");
    setSub(list[1], "MON", "", {"JAN", "FEB", "MAR", "SEPT", "DEC"});
    setSub(list[2], "YEAR", "DDDD");
    setSub(list[3], "TXT", "TEXT");
    setSub(list[4], "ORD", "", {"A", "BB", "CCC"});
    setSub(list[5], "DRO", "", {"AAA", "B", "CC"});
    return list;
}

TEST(FieldMask, LiteralParts) {
    struct Case {
        const char* mask;
        bool addSpaces;
        const char* expected;
    };
    // A run of underscores or spaces becomes one " *", and the & disappears. With addSpaces the
    // result is also framed by " *", though an empty mask gives it just once. Letters are not
    // expanded here, and the dot is not escaped, so in a pattern it matches any character.
    const Case cases[] = {
        {"DD.MM", true, " *DD.MM *"}, {"DD.MM", false, "DD.MM"}, {"A__B&", false, "A *B"}, {"", true, " *"},
        {"a  b", false, "a *b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        std::string mask = c.mask;
        EXPECT_EQ(FieldMaskEx::convertMaskToRegExp(mask, c.addSpaces), c.expected);
        EXPECT_EQ(mask, c.mask);
    }
}

TEST(FieldMask, Splitting) {
    struct Case {
        const char* mask;
        int result;
        std::vector<std::string> parts;
        std::vector<int> kinds;
    };
    // Kind 0 marks literal text and -1 a placeholder; an empty pair of braces still counts as a
    // placeholder. An opener without a closer returns 1 and ends the split there: in the first row
    // the "." before it is not reported either.
    const Case cases[] = {
        {"{DAY}.{MONTH", 1, {"DAY"}, {-1}},
        {"ab", 0, {"ab"}, {0}},
        {"", 0, {}, {}},
        {"x{A}{}y", 0, {"x", "A", "", "y"}, {0, -1, -1, 0}},
        {"a}b{C}", 0, {"a}b", "C"}, {0, -1}},  // a closer before the opener is literal text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The lists start with an entry so that the test sees results being appended and not
        // replacing what was there.
        std::vector<std::string> parts = {"kept"};
        std::vector<int> kinds = {7};
        EXPECT_EQ(FieldMaskEx::splitFixedMask(c.mask, parts, kinds, '{', '}'), c.result);
        std::vector<std::string> expectedParts = {"kept"};
        expectedParts.insert(expectedParts.end(), c.parts.begin(), c.parts.end());
        std::vector<int> expectedKinds = {7};
        expectedKinds.insert(expectedKinds.end(), c.kinds.begin(), c.kinds.end());
        EXPECT_EQ(parts, expectedParts);
        EXPECT_EQ(kinds, expectedKinds);
    }
}

TEST(FieldMask, PlaceholderMasks) {
    ListSubField list = dateList();
    std::string mask = "  {DAY}.{MON}  ";
    std::vector<std::string> parts;
    std::vector<int> indices;
    ASSERT_EQ(FieldMaskEx::convertSubFieldMask(mask, list, parts, indices), 0);
    // The conversion trims the outer spaces in the caller's own string.
    EXPECT_EQ(mask, "{DAY}.{MON}");
    EXPECT_EQ(parts, (std::vector<std::string>{"[0123456789]{2}", " *. *", "SEPT|MAR|FEB|JAN|DEC"}));
    // Here -1 marks literal text, the reverse of splitFixedMask, and a placeholder yields its
    // position in the list.
    EXPECT_EQ(indices, (std::vector<int>{0, -1, 1}));

    struct Case {
        const char* mask;
        std::vector<std::string> parts;
        std::vector<int> indices;
    };
    // The expected orders arise when a variant at least as long as the current first goes to the
    // front and a shorter one to the end. A, BB, CCC thus becomes CCC|BB|A, while AAA, B, CC stays
    // as it is. The word SPACE is also special: it gets no " *" around it, unlike the dot.
    const Case cases[] = {
        {"{ORD}", {"CCC|BB|A"}, {4}},
        {"{DRO}", {"AAA|B|CC"}, {5}},
        {"{TXT}", {""}, {3}},
        {"{DAY}SPACE{YEAR}", {"[0123456789]{2}", "SPACE", "[0123456789]{4}"}, {0, -1, 2}},
        {"{DAY}.{YEAR", {"[0123456789]{2}"}, {0}},  // the unclosed rest is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        std::string m = c.mask;
        std::vector<std::string> p;
        std::vector<int> i;
        ASSERT_EQ(FieldMaskEx::convertSubFieldMask(m, list, p, i), 0);
        EXPECT_EQ(p, c.parts);
        EXPECT_EQ(i, c.indices);
    }

    std::string missing = "{DAY}.{NOPE}";
    std::vector<std::string> kept = {"kept"};
    std::vector<int> partial;
    // On an unknown name the parts stay untouched, but the indices have already been written, with
    // 0 for the missing name. The return value must be checked before the indices are used.
    EXPECT_EQ(FieldMaskEx::convertSubFieldMask(missing, list, kept, partial), 1);
    EXPECT_EQ(kept, std::vector<std::string>{"kept"});
    EXPECT_EQ(partial, (std::vector<int>{0, -1, 0}));

    std::string whole = "{DAY}.{YEAR}";
    std::string pattern = "^";
    ASSERT_EQ(FieldMaskEx::convertSubFieldMask(whole, list, pattern, indices), 0);
    // The string overload appends to the given text, so the "^" survives.
    EXPECT_EQ(pattern, "^[0123456789]{2} *. *[0123456789]{4}");
    // Joined, the variants of a part stay alternatives of that part alone.
    std::string named = "{DAY}.{MON}";
    std::string joined = "^";
    ASSERT_EQ(FieldMaskEx::convertSubFieldMask(named, list, joined, indices), 0);
    EXPECT_EQ(joined, "^[0123456789]{2} *. *(?:SEPT|MAR|FEB|JAN|DEC)");
    std::regex const date(joined + "$", std::regex::ECMAScript);
    EXPECT_TRUE(std::regex_match(std::string("12.JAN"), date));
    EXPECT_TRUE(std::regex_match(std::string("07 . SEPT"), date));
    // Without the group, JAN would be a complete alternative of the entire pattern and would match
    // with no day before it.
    EXPECT_FALSE(std::regex_match(std::string("JAN"), date));
    EXPECT_FALSE(std::regex_match(std::string("12.SEPTX"), date));
    std::string failed = "{NOPE}";
    std::string unchanged = "same";
    EXPECT_EQ(FieldMaskEx::convertSubFieldMask(failed, list, unchanged, indices), 1);
    EXPECT_EQ(unchanged, "same");
}

TEST(FieldMask, StaticMasks) {
    CAlphabet group[4];
    // Alphabets are found by their name and not by their slot: D sits in slot 2 and c in slot 1.
    setAlphabet(group[2], 'D', "01");
    setAlphabet(group[1], 'c', "ab");
    struct Case {
        const char* mask;
        int result;
        const char* pattern;
    };
    // Each run of one letter becomes a bracket class with a repeat count, so DDcc gives
    // [01]{2}[ab]{2}. A space, & or _ makes the conversion fail, although literal parts accept
    // them. On failure the old pattern is kept; on success it is replaced, even by an empty one.
    const Case cases[] = {
        {"DDcc", 0, "[01]{2}[ab]{2}"},
        {"", 0, ""},
        {"D", 0, "[01]{1}"},
        {"cC", 0, "[ab]{2}"},  // one run whatever the case, keyed by its first letter
        {"Cc", 1, "old"},      // no alphabet is named C
        {"D D", 1, "old"},
        {"D&", 1, "old"},
        {"D_", 1, "old"},
        {"X", 1, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        std::string mask = c.mask;
        std::string pattern = "old";
        EXPECT_EQ(FieldMaskEx::convertStaticMask(mask, group, pattern), c.result);
        EXPECT_EQ(pattern, c.pattern);
    }
    CAlphabet none[4];
    std::string d = "D";
    std::string pattern;
    EXPECT_EQ(FieldMaskEx::convertStaticMask(d, none, pattern), 1);

    // Characters that would change a bracket class are listed as themselves.
    CAlphabet special[4];
    // Unescaped, the ] would close the class early and the final backslash would escape the
    // closing bracket. The mask SS asks for two characters, so the samples below have two each.
    setAlphabet(special[3], 'S', "#'()*+,-./<]^\\");
    std::string s = "SS";
    ASSERT_EQ(FieldMaskEx::convertStaticMask(s, special, pattern), 0);
    std::regex const re(pattern, std::regex::ECMAScript);
    EXPECT_TRUE(std::regex_match(std::string("-]"), re));
    EXPECT_TRUE(std::regex_match(std::string("^\\"), re));
    EXPECT_FALSE(std::regex_match(std::string("-0"), re));
}

TEST(FieldMask, KeywordsMarkersAndParameters) {
    struct TypeCase {
        const char* mask;
        int type;
    };
    // STRINGS contains STRING yet has its own type, so the longer word must be recognised first.
    // STRING also wins over WORD when both occur, and 255 is the result when no keyword is found.
    for (const TypeCase& c : std::vector<TypeCase>{
             {"STRINGS", 4}, {"WORD", 0}, {"WORD STRING", 1}, {"_LCID", 1}, {"DD", 255}, {"STRING", 1}}) {
        SCOPED_TRACE(c.mask);
        std::string mask = c.mask;
        EXPECT_EQ(FieldMaskEx::getMaskType(mask), c.type);
    }
    EXPECT_EQ(FieldMaskEx::typeMask("DDcc"), 1);
    EXPECT_EQ(FieldMaskEx::typeMask("{A}"), 0);

    std::string letters;
    std::string mixed = "sDxC";
    FieldMaskEx::getConsistOfStaticMask(mixed, letters);
    // The letters do not come back in mask order, and the x leaves no trace.
    EXPECT_EQ(letters, "CDs");

    std::string marked = "DD_NOSEMXX";
    bool enabled = true;
    std::string text;
    // The marker is cut out of the output text while the mask keeps it. The flag is written in
    // both directions: it starts true and becomes false here, and the plain mask then sets it back
    // to true.
    FieldMaskEx::isSemanticEnable(marked, enabled, text);
    EXPECT_EQ(text, "DDXX");
    EXPECT_FALSE(enabled);
    EXPECT_EQ(marked, "DD_NOSEMXX");
    std::string plain = "DD";
    FieldMaskEx::isSemanticEnable(plain, enabled, text);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(text, "DD");

    std::string withBlock = "AB{_@5(x),LEX@}CD";
    FieldMaskEx::Params params;
    // The block between {_@ and @} is removed from the mask and split at commas. An option may be
    // given by number, as 5 with the parameter x, or by keyword, as LEX, whose missing parameter
    // is stored as an empty string.
    FieldMaskEx::getParamFromMask(withBlock, params);
    EXPECT_EQ(withBlock, "ABCD");
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params.at(static_cast<eProcessOptions>(5)), "x");
    EXPECT_EQ(params.at(PO_LEX), "");

    std::string nested = "{_@BC(a(b)c)@}";
    FieldMaskEx::getParamFromMask(nested, params);
    // Inner parentheses belong to the parameter: the value ends at the parenthesis that closes the
    // first one.
    EXPECT_EQ(params.at(PO_BC), "a(b)c");
    EXPECT_EQ(nested, "");

    std::string touching = "{_@}";
    params[PO_HARD] = "stale";
    // The opener and the closer each need their own @, so {_@} is no block and stays in the mask.
    // The map is still emptied, and the stale entry does not survive.
    FieldMaskEx::getParamFromMask(touching, params);
    EXPECT_TRUE(params.empty());
    EXPECT_EQ(touching, "{_@}");

    std::string words = "AB CD";
    std::vector<std::pair<int, int>> pos;
    FieldMaskEx::generateWordPos(words, ' ', text, pos);
    EXPECT_EQ(text, "ABCD");
    // Positions refer to the text without separators. The first word ends at its last index, 1,
    // while the final word ends at the text length, 4.
    EXPECT_EQ(pos, (std::vector<std::pair<int, int>>{{0, 1}, {2, 4}}));
    std::string leading = " A";
    FieldMaskEx::generateWordPos(leading, ' ', text, pos);
    // A leading separator yields an empty first word, written as {0, -1}.
    EXPECT_EQ(pos, (std::vector<std::pair<int, int>>{{0, -1}, {0, 1}}));
}

// Every pattern compiles under std::regex; Node.js then checks each against its sample dates.
TEST(FieldMask, PatternsWorkInAnIndependentEngine) {
    ListSubField list = dateList();
    struct Case {
        const char* mask;
        std::vector<std::string> matching;
        std::vector<std::string> notMatching;
    };
    // "17/2026" matches because the dot stands for any character. "17 DECEMBER 2026" fails since
    // only spaces may come between DEC and the year.
    const Case cases[] = {
        {"{DAY}.{YEAR}", {"17.2026", "17 . 2026", "17/2026"}, {"1.2026", "17.26"}},
        {"{DAY}_{MON}_{YEAR}", {"17 DEC 2026", "17DEC2026", "01  SEPT 1999"}, {"17 DECEMBER 2026"}},
        {"{DAY}SPACE{YEAR}", {"17SPACE2026"}, {"17 2026"}},
        {"{MON}", {"SEPT", "JAN"}, {"SEP", "JANUARY"}},
    };
    std::string script = "const cases = [";
    for (const Case& c : cases) {
        std::string mask = c.mask;
        std::vector<std::string> parts;
        std::vector<int> indices;
        ASSERT_EQ(FieldMaskEx::convertSubFieldMask(mask, list, parts, indices), 0) << c.mask;
        // Each part is one group, so an alternation of variants stays within its own part.
        std::string whole = "^";
        for (const std::string& part : parts) {
            whole += "(?:" + part + ")";
        }
        whole += "$";
        SCOPED_TRACE(whole);
        // The constructor throws on a pattern it cannot parse, so a bad conversion fails here
        // before any sample is tried.
        std::regex const re(whole, std::regex::ECMAScript);
        for (const std::string& sample : c.matching) {
            EXPECT_TRUE(std::regex_match(sample, re)) << sample;
        }
        for (const std::string& sample : c.notMatching) {
            EXPECT_FALSE(std::regex_match(sample, re)) << sample;
        }
        auto quote = [](const std::string& s) {
            std::string q = "\"";
            for (char ch : s) {
                // Backslashes and quotes are escaped for the JavaScript string literal; otherwise
                // Node.js would read a different pattern from the one tested above.
                if (ch == '\\' || ch == '"') {
                    q.push_back('\\');
                }
                q.push_back(ch);
            }
            return q + "\"";
        };
        script += "[" + quote(whole) + ",[";
        for (const std::string& sample : c.matching) {
            script += quote(sample) + ",";
        }
        script += "],[";
        for (const std::string& sample : c.notMatching) {
            script += quote(sample) + ",";
        }
        script += "]],";
    }
    // test() in JavaScript also succeeds on part of a string, unlike regex_match, so the ^ and $
    // added above are essential here. Any mismatch is printed and turns the exit code to 1.
    script +=
        "];\nlet bad = 0;\nfor (const [p, yes, no] of cases) {\n  const re = new RegExp(p);\n"
        "  for (const s of yes) if (!re.test(s)) { console.log('no match', p, s); bad++; }\n"
        "  for (const s of no) if (re.test(s)) { console.log('unexpected match', p, s); bad++; }\n}\n"
        "console.log('checked', cases.length);\nprocess.exit(bad ? 1 : 0);\n";
    // The std::regex checks have already run by now, so a machine without Node.js loses only the
    // second opinion.
    if (!paravon_test::runTool("command -v node >/dev/null 2>&1").ok) {
        GTEST_SKIP() << "node is not installed; the independent engine check needs it";
    }
    paravon_test::TempDir dir;
    std::string const path = dir.path() + "/patterns.js";
    paravon_test::writeFile(path, script);
    auto const run = paravon_test::runTool("node '" + path + "'");
    EXPECT_TRUE(run.ok) << run.output;
    // The number is the count of cases in the table above and has to change when a row is added.
    EXPECT_EQ(run.output, "checked 4\n");
}

}  // namespace
