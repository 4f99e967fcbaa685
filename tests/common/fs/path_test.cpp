// Tests of Path and Path16: the documented examples as tables, the one-scan normalisation against a
// literal replace-until-unchanged reference, and std::filesystem as an oracle where the two agree.
#include "common/fs/path.h"

#include <filesystem>
#include <locale>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/fs/fs_test_support.h"

namespace {

using common::fs::Path;
using common::fs::Path16;

// The output text step by step as documented.
std::string referenceOutput(const std::string& stored, const std::string& separator) {
    // The given separator is turned into "/" before the backslash is, so every later step has just
    // one separator character to deal with.
    std::string text = paravon_test::replaceUntilUnchanged(stored, separator, "/");
    text = paravon_test::replaceUntilUnchanged(text, "\\", "/");
    // Noted before the collapse below, which would leave "//server" looking like "/server". The
    // blanks are still in place here, so " //srv" does not count as starting with a double slash.
    const bool doubleSlash = text.size() >= 2 && text[0] == '/' && text[1] == '/';
    text = paravon_test::replaceUntilUnchanged(text, "//", "/");
    std::size_t lead = 0;
    // Runs after the double slash check, so " //srv" is collapsed to " /srv" and ends as "/srv".
    while (lead < text.size() && std::isspace(text[lead], std::locale())) {
        ++lead;
    }
    text.erase(0, lead);
    // The size check keeps a lone "/". One pop is enough, because the collapse has left at most
    // one slash at the end. In "a/ " the last character is a blank, so that slash stays.
    if (text.size() >= 2 && text.back() == '/') {
        text.pop_back();
    }
    // Gives back the slash the collapse took: "\\\\server\\share\\" has become "/server/share" by
    // now and leaves as "//server/share".
    if (doubleSlash) {
        text.insert(0, "/");
    }
    return paravon_test::replaceUntilUnchanged(text, "/", separator);
}

// Copies char by char without decoding, so it holds for ASCII only. The two UTF-8 bytes of an
// accented letter would become two wide characters.
std::wstring widen(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

TEST(Path, OutputNormalisesOnlyOnReadOut) {
    struct Case {
        const char* stored;
        const char* output;
    };
    // Each stored text is paired with what toString() must give for it; toOriginString() must
    // return the stored text untouched.
    const Case cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "//"},
        {"///a", "//a"},
        {"a//b///c/", "a/b/c"},
        {"\\\\server\\share\\", "//server/share"},
        {"  /tmp/x", "/tmp/x"},
        {" //srv", "/srv"},  // the leading blank hides the double slash
        {"a/ ", "a/ "},
        {"C:\\dir\\", "C:/dir"},
        {"\t\n/x", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Path path(c.stored);
        EXPECT_EQ(path.toString(), c.output);
        EXPECT_EQ(static_cast<std::string>(path), c.output);
        EXPECT_EQ(path.toOriginString(), c.stored);
        // Emptiness is judged on the stored text, not on the output.
        EXPECT_EQ(path.isEmpty(), std::string(c.stored).empty());

        const Path16 wide(widen(c.stored));
        EXPECT_EQ(wide.toString(), widen(c.output));
        EXPECT_EQ(wide.toOriginString(), widen(c.stored));
    }
    // Two blanks are a stored text, so the path is not empty even though its output is.
    EXPECT_FALSE(Path("  ").isEmpty());
    EXPECT_EQ(Path("  ").toString(), "");
    // The cast settles on the const char* constructor; a null pointer gives an empty path.
    EXPECT_TRUE(Path(static_cast<const char*>(nullptr)).isEmpty());
}

TEST(Path, OneScanNormalisationMatchesTheReplacementPasses) {
    // Holds the characters normalisation treats specially, and also a, b and ":", which occur in
    // the separators below, so a stored text can contain the separator itself.
    const std::string alphabet = "/\\ a.\tb:";
    // Apart from "/" itself, no entry contains "/": setDelim refuses such separators, and the
    // reference would then work with another separator than the path does.
    const std::string separators[] = {"/", "\\", "ab", "", ":", "\\\\", " "};
    // The fixed seed, with plain modulo instead of a library distribution, gives the same texts on
    // each run and platform, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 12, so the empty text is drawn too.
        std::string stored(random() % 13, ' ');
        for (auto& c : stored) {
            c = alphabet[random() % alphabet.size()];
        }
        const std::string& separator = separators[random() % std::size(separators)];
        Path path(stored);
        path.setDelim(separator);
        ASSERT_EQ(path.toString(), referenceOutput(stored, separator))
            << "stored '" << stored << "' separator '" << separator << "'";
        Path16 wide(widen(stored));
        wide.setDelim(widen(separator));
        // Widening the narrow reference is valid because the alphabet and the separators are pure
        // ASCII.
        ASSERT_EQ(wide.toString(), widen(referenceOutput(stored, separator)));
    }
}

TEST(Path, JoinsStoredTexts) {
    struct Case {
        const char* left;
        const char* right;
        const char* stored;
        const char* output;
    };
    // A separator goes between the two stored texts only when neither is empty, and nothing is
    // normalised on the way: "a/" and "/b" are stored as "a///b" and collapse to "a/b" on output.
    // "/" and "x" give "//x", whose leading double slash survives the output as well.
    const Case cases[] = {
        {"/", "x", "//x", "//x"}, {"", "b", "b", "b"},          {"a", "", "a", "a"},
        {"a", "b", "a/b", "a/b"}, {"a/", "/b", "a///b", "a/b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " + " + c.right);
        EXPECT_EQ((Path(c.left) + Path(c.right)).toOriginString(), c.stored);
        EXPECT_EQ((Path(c.left) / Path(c.right)).toString(), c.output);
        Path inPlace(c.left);
        inPlace += Path(c.right);
        EXPECT_EQ(inPlace.toOriginString(), c.stored);
        EXPECT_EQ((Path16(widen(c.left)) + Path16(widen(c.right))).toOriginString(), widen(c.stored));
    }
}

TEST(Path, NamesExtensionsAndParents) {
    struct Case {
        const char* stored;
        const char* name;
        const char* extension;
        const char* base;
        const char* parent;  // output of getPathBase()
    };
    // In each row base and extension together make up the name. The extension starts at the last
    // dot and includes it, so ".profile" is all extension with an empty base, and "file." has the
    // extension ".". A trailing slash is gone before the name is taken, so "a/b/" is named "b".
    // The parent of "/a" is "/", while "/" itself has neither name nor parent.
    const Case cases[] = {
        {"/tmp/x.tar.gz", "x.tar.gz", ".gz", "x.tar", "/tmp"},
        {"/tmp/.profile", ".profile", ".profile", "", "/tmp"},
        {"file.", "file.", ".", "file", ""},
        {"noext", "noext", "", "noext", ""},
        {"/a", "a", "", "a", "/"},
        {"a", "a", "", "a", ""},
        {"/", "", "", "", ""},
        {"//", "", "", "", ""},
        {"//server", "server", "", "server", "//"},
        {"a/b/", "b", "", "b", "a"},
        {"C:\\dir\\f.txt", "f.txt", ".txt", "f", "C:/dir"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const Path path(c.stored);
        EXPECT_EQ(path.getFileName(), c.name);
        EXPECT_EQ(path.getFileExt(), c.extension);
        EXPECT_EQ(path.getFileNameBase(), c.base);
        EXPECT_EQ(path.getPathBase().toString(), c.parent);
        EXPECT_EQ(path.getWFileName(), widen(c.name));
        EXPECT_EQ(path.getWFileExt(), widen(c.extension));
        EXPECT_EQ(path.getWFileNameBase(), widen(c.base));

        const Path16 wide(widen(c.stored));
        EXPECT_EQ(wide.getFileName(), widen(c.name));
        EXPECT_EQ(wide.getFileExt(), widen(c.extension));
        EXPECT_EQ(wide.getFileNameBase(), widen(c.base));
        EXPECT_EQ(wide.getPathBase().toString(), widen(c.parent));
    }
}

TEST(Path, AgreesWithStdFilesystemOnPlainPosixPaths) {
    // Where both read the same way: no trailing separator, no "." or ".." components, no name that
    // begins with a dot (std::filesystem counts such a name as all stem).
    const char* components[] = {"a", "b.c", "x.tar.gz", "name.", "dir", "é.txt"};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        // At most one slash goes in front, since a leading "//" is kept on output and is a special
        // case of its own.
        std::string text = (random() % 2) ? "/" : "";
        const int count = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
            text += components[random() % std::size(components)];
            if (i + 1 < count) {
                // Doubles about a third of the inner separators. Nothing follows the last
                // component, which keeps trailing separators out.
                text += (random() % 3 == 0) ? "//" : "/";
            }
        }
        SCOPED_TRACE(text);
        const Path path(text);
        // The oracle gets the normalised output while Path works from the raw text, so doubled
        // separators must not change any of the answers below.
        const std::filesystem::path oracle(path.toString());
        ASSERT_EQ(path.getFileName(), oracle.filename().string());
        ASSERT_EQ(path.getFileExt(), oracle.extension().string());
        ASSERT_EQ(path.getFileNameBase(), oracle.stem().string());
        ASSERT_EQ(path.getPathBase().toString(), oracle.parent_path().string());
        ASSERT_EQ(path.isAbsolute(), oracle.is_absolute());
    }
}

TEST(Path, SetFileExtension) {
    struct Case {
        const char* stored;
        const char* extension;
        const char* result;
    };
    // A missing dot is added, a given one is not doubled, and an empty extension removes the old
    // one together with its dot. The result is checked in the stored text.
    const Case cases[] = {
        {"a/b.txt", "jpg", "a/b.jpg"},
        {"a/b.txt", ".png", "a/b.png"},
        {"a/b.txt", "", "a/b"},
        {"a/b", "jpg", "a/b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " <- " + c.extension);
        Path path(c.stored);
        path.setFileExt(c.extension);
        EXPECT_EQ(path.toOriginString(), c.result);
        Path16 wide(widen(c.stored));
        wide.setFileExt(widen(c.extension));
        EXPECT_EQ(wide.toOriginString(), widen(c.result));
    }
}

TEST(Path, Absoluteness) {
    struct Case {
        const char* stored;
        bool absolute;
    };
    // A path counts as absolute when it starts with a separator, after any leading blanks, or when
    // its first component ends in a colon. In "C:x" the colon is followed by a name, and in "x/C:"
    // it belongs to the second component, so both are relative.
    const Case cases[] = {
        {"/x", true},   {"\\x", true},   {"C:", true}, {"C:/x", true}, {"ab:/c", true},
        {"C:x", false}, {"x/C:", false}, {"", false},  {"x", false},   {"  /x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(Path(c.stored).isAbsolute(), c.absolute);
        EXPECT_EQ(Path16(widen(c.stored)).isAbsolute(), c.absolute);
    }
}

TEST(Path, OrderingAndEquality) {
    // The last pair needs unsigned comparison: "z" is 0x7A and the other text starts with 0xC3,
    // which as a signed char would be negative and sort first.
    const std::pair<const char*, const char*> ordered[] = {
        {"A", "a"}, {"a/b", "a/b/c"}, {"a/b/c", "a/c"}, {"/x", "x"}, {"z", "\xC3\xA9"},  // bytes unsigned
    };
    for (const auto& [less, more] : ordered) {
        SCOPED_TRACE(std::string(less) + " < " + more);
        EXPECT_TRUE(Path(less) < Path(more));
        // Checking the reverse as well shows that the order is strict.
        EXPECT_FALSE(Path(more) < Path(less));
    }
    EXPECT_TRUE(Path16(L"z") < Path16(L"\u00E9"));
    // Equality goes by the output, not the stored text: both sides read out as "a/b".
    EXPECT_TRUE(Path("a/b/") == Path("a\\b"));
    EXPECT_TRUE(Path("a/b/").isSame(Path(" a//b")));
    EXPECT_FALSE(Path("a/b/") != Path("a\\b"));
    EXPECT_TRUE(Path("a") != Path("b"));
    EXPECT_TRUE(Path16(L"a/b/") == Path16(L"a\\b"));
    EXPECT_EQ(common::fs::convert({Path("a//b"), Path("c/")}), (std::vector<std::string>{"a/b", "c"}));
    EXPECT_EQ(common::fs::convert({Path16(L"a//b")}), (std::vector<std::wstring>{L"a/b"}));
}

TEST(Path, Separators) {
    Path path("a/b\\c");
    path.setDelim("\\");
    EXPECT_EQ(path.toString(), "a\\b\\c");
    // The joined part is attached with the left path's own separator, here a backslash; the "/"
    // already stored stays as it is.
    path += Path("d");
    EXPECT_EQ(path.toOriginString(), "a/b\\c\\d");
    EXPECT_EQ(path.getPathBase().toString(), "a/b/c");  // a new path with "/"

    Path none("a/b/c");
    // An empty separator is accepted, and the output then simply loses its slashes.
    none.setDelim("");
    EXPECT_EQ(none.toString(), "abc");

    // A separator holding "/" would make output replace "/" by itself for ever: it is refused.
    for (const char* refused : {"//", "a/", "/x/"}) {
        SCOPED_TRACE(refused);
        Path kept("a/b");
        // A refused separator leaves the former one in force, here the default "/".
        kept.setDelim(refused);
        EXPECT_EQ(kept.toString(), "a/b");
        Path16 wide(L"a/b");
        wide.setDelim(widen(refused));
        EXPECT_EQ(wide.toString(), L"a/b");
    }

    // The clone takes the separator along, yet its text is its own: the last check finds the
    // original unchanged.
    Path copy = path.clone();
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    copy += Path("x");
    // Two appends are needed, because the first one meets an empty text and adds no separator.
    copy += Path("y");
    EXPECT_EQ(copy.toOriginString(), "x\\y");  // clear keeps the separator
    EXPECT_EQ(path.toOriginString(), "a/b\\c\\d");
}

TEST(Path, WideTexts) {
    // Wide text is stored as UTF-8: U+00E9 becomes the bytes C3 A9.
    const Path fromWide(std::wstring(L"/tmp/\u00E9t\u00E9.txt"));
    EXPECT_EQ(fromWide.toOriginString(), "/tmp/\xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(fromWide.toWString(), L"/tmp/\u00E9t\u00E9.txt");
    EXPECT_EQ(static_cast<std::wstring>(Path(L"a//b")), L"a/b");
    EXPECT_EQ(Path(L"a").toOriginWString(), L"a");
    // Invalid UTF-8 reads out as U+FFFD; a wide text that is no Unicode refuses to become a path.
    EXPECT_EQ(Path("a\xFF").toWString(), L"a\uFFFD");
    // 0xD800 is a lone surrogate and 0x110000 lies just past the last code point, 0x10FFFF. The
    // second value needs a 32-bit wchar_t, as on Linux.
    EXPECT_THROW(Path(std::wstring(1, static_cast<wchar_t>(0xD800))), std::exception);
    EXPECT_THROW(Path(std::wstring(1, static_cast<wchar_t>(0x110000))), std::exception);
}

}  // namespace
