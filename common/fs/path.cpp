// Path and Path16. Both classes share one set of templates over the character type, so the narrow and
// wide paths read their texts identically. Normalisation is one linear scan that gives the same text
// as the replace-until-unchanged passes it stands for: separator, then backslash, to "/"; runs of "/"
// folded; leading white space dropped; one trailing "/" dropped; a leading "//" kept.
#include "common/fs/path.h"

#include <algorithm>
#include <locale>

#include "common/strings/unicode_utils.h"

namespace common::fs {

namespace {

template <class Char>
constexpr Char kSlash = static_cast<Char>('/');
template <class Char>
constexpr Char kBackslash = static_cast<Char>('\\');

template <class Char>
bool isSeparatorChar(Char c) {
    return c == kSlash<Char> || c == kBackslash<Char>;
}

// A separator holding "/" other than "/" itself would make the output's "/" -> separator replacement
// run for ever, and the stored text could not be read back.
template <class String>
bool acceptableSeparator(const String& separator) {
    using Char = typename String::value_type;
    // A backslash or "::" is accepted, "//" and "a/" are not.
    return separator.find(kSlash<Char>) == String::npos ||
           (separator.size() == 1 && separator[0] == kSlash<Char>);
}

// Every occurrence of `pattern`, leftmost first and without overlap, becomes `replacement`. With a
// pattern that holds no "/" and a replacement of "/" (or the other way round) one such pass is all
// the repeated passes would ever change.
template <class String>
String replaceAll(const String& text, const String& pattern, const String& replacement) {
    // The test for an empty pattern is needed for the loop to end: an empty pattern would be found
    // at `from` again and again without moving it.
    if (pattern.empty() || pattern == replacement || text.find(pattern) == String::npos) {
        return text;
    }
    String out;
    out.reserve(text.size());
    typename String::size_type from = 0;
    // The search resumes behind the match in the source text, so inserted replacements are not
    // scanned again. With "::" to "/", "a::b::c" becomes "a/b/c".
    for (typename String::size_type hit; (hit = text.find(pattern, from)) != String::npos;) {
        out.append(text, from, hit - from);
        out.append(replacement);
        from = hit + pattern.size();
    }
    out.append(text, from, String::npos);
    return out;
}

// The normalised text, "/" its only separator.
template <class String>
String normalizePath(const String& stored, const String& separator) {
    using Char = typename String::value_type;
    const String slash(1, kSlash<Char>);
    const String text = replaceAll(stored, separator, slash);
    // This is decided before white space is dropped, so " //a" does not count as a double slash
    // and ends as "/a".
    const bool doubleSlash = text.size() >= 2 && isSeparatorChar(text[0]) && isSeparatorChar(text[1]);

    // White space is judged by the global C++ locale in force at the time of the call.
    const auto& ctype = std::use_facet<std::ctype<Char>>(std::locale());
    String out;
    out.reserve(text.size() + 1);
    // This first "/" is put in ahead of the scan, and the scan adds the second. "//srv//x/" grows
    // from "/" to "//", then to "//srv/x/", and loses its last slash below.
    if (doubleSlash) {
        out.push_back(kSlash<Char>);
    }
    bool leading = true;  // still inside the leading white space (slashes already folded count too)
    for (Char c : text) {
        if (isSeparatorChar(c)) {
            c = kSlash<Char>;
            // A slash behind a slash is skipped, except when `out` holds just the "/" put in
            // ahead; without that exception the leading "//" would shrink to "/".
            if (!out.empty() && out.back() == kSlash<Char> && !(doubleSlash && out.size() == 1)) {
                continue;
            }
        } else if (leading && ctype.is(std::ctype_base::space, c)) {
            continue;
        }
        // The first kept character, a slash included, ends the skipping: " a" becomes "a", but "/
        // a" keeps its space. Trailing white space stays.
        leading = false;
        out.push_back(c);
    }
    // With the kept "//" in front, the text without it decides whether a trailing "/" goes.
    const std::size_t body = doubleSlash ? out.size() - 1 : out.size();
    // A bare "/" and a bare "//" both have a body of 1 and stay whole; "//a/" has a body of 3 and
    // becomes "//a".
    if (body >= 2 && out.back() == kSlash<Char>) {
        out.pop_back();
    }
    return out;
}

// Normalising first lets mixed input come out uniform: with a backslash as separator, "a//b/"
// gives "a\b".
template <class String>
String outputText(const String& stored, const String& separator) {
    using Char = typename String::value_type;
    return replaceAll(normalizePath(stored, separator), String(1, kSlash<Char>), separator);
}

template <class String>
String fileName(const String& stored, const String& separator) {
    using Char = typename String::value_type;
    const String normalized = normalizePath(stored, separator);
    const auto slash = normalized.rfind(kSlash<Char>);
    // A trailing slash is already gone, so "a/b/" yields "b". For "/" the cut starts at the end of
    // the text and yields an empty name.
    return slash == String::npos ? normalized : normalized.substr(slash + 1);
}

template <class String>
String fileExt(const String& stored, const String& separator) {
    using Char = typename String::value_type;
    const String name = fileName(stored, separator);
    // The search covers the file name alone, so a dot in a folder name does not count. The dot is
    // part of the result: "a.tar.gz" gives ".gz", ".profile" gives all of itself, and "a." gives
    // ".".
    const auto dot = name.rfind(static_cast<Char>('.'));
    return dot == String::npos ? String() : name.substr(dot);
}

template <class String>
String fileNameBase(const String& stored, const String& separator) {
    String name = fileName(stored, separator);
    // The extension is a suffix of the same name, so the subtraction cannot underflow. "a.tar.gz"
    // leaves "a.tar", and ".profile" leaves nothing.
    name.resize(name.size() - fileExt(stored, separator).size());
    return name;
}

// The parent's text: the output without the file name; nothing is left of a bare root.
template <class String>
String pathBase(const String& stored, const String& separator) {
    using Char = typename String::value_type;
    const String name = fileName(stored, separator);
    String rest = outputText(stored, separator);
    // The name holds no "/", so writing the separators leaves it unchanged and it is exactly the
    // tail of `rest`. "a/b/c.txt" leaves "a/b/", trailing separator included.
    rest.resize(rest.size() - name.size());
    const String slash(1, kSlash<Char>);
    // The name must be empty too: "/a" also leaves "/", but there it is the real parent and is
    // kept.
    if (name.empty() && (rest == slash || rest == slash + slash)) {
        rest.clear();
    }
    return rest;
}

template <class String>
void setExtension(String& stored, const String& separator, const String& extension) {
    using Char = typename String::value_type;
    // For "a/b.txt" and "md" the old extension has 4 characters, so "a/b" remains, a dot is added
    // and the result is "a/b.md". An empty extension just removes the old one.
    const auto current = fileExt(stored, separator).size();
    stored.resize(stored.size() - std::min(current, stored.size()));
    if (!extension.empty() && extension[0] != static_cast<Char>('.')) {
        stored.push_back(static_cast<Char>('.'));
    }
    stored += extension;
}

template <class String>
bool absolute(const String& stored, const String& separator) {
    using Char = typename String::value_type;
    const String normalized = normalizePath(stored, separator);
    if (!normalized.empty() && normalized[0] == kSlash<Char>) {
        return true;
    }
    // The first component counts as a drive when it ends in a colon: "C:\a" and a bare "C:" are
    // absolute, "C:a" is not. Without a slash the whole text is the first component.
    const String first = normalized.substr(0, normalized.find(kSlash<Char>));
    return !first.empty() && first.back() == static_cast<Char>(':');
}

template <class String>
void join(String& stored, const String& separator, const String& other) {
    // Returning early keeps an empty right side from leaving a trailing separator.
    if (other.empty()) {
        return;
    }
    // An empty left side gets no separator, as that would turn the relative "b" into "/b". Doubled
    // slashes are harmless in storage: "a" and "/b" are stored as "a//b" and read as "a/b".
    if (!stored.empty()) {
        stored += separator;
    }
    stored += other;
}

}  // namespace

// ---- Path ----

Path::Path() : separator_("/") {}
Path::Path(const std::string& text) : separator_("/"), text_(text) {}
Path::Path(const char* text) : separator_("/"), text_(text != nullptr ? text : "") {}
// Wide text is converted to UTF-8 once, here; the wide getters convert back on each call.
Path::Path(const std::wstring& text) : separator_("/"), text_(UnicodeUtils::WStrToUtf8(text)) {}
Path::Path(const wchar_t* text) : Path(std::wstring(text != nullptr ? text : L"")) {}

Path Path::clone() const {
    return *this;
}

// The separator survives, so the path can be refilled under the same setting.
void Path::clear() {
    text_.clear();
}

// A refused separator is dropped silently and the old one stays. The stored text is not rewritten
// but read anew: "a::b" is one name at first, and after "::" is set its file name is "b".
void Path::setDelim(const std::string& separator) {
    if (acceptableSeparator(separator)) {
        separator_ = separator;
    }
}

// This looks at the stored text, so a path of one space is not empty although toString gives "".
bool Path::isEmpty() const {
    return text_.empty();
}

std::string Path::toString() const {
    return outputText(text_, separator_);
}

Path::operator std::string() const {
    return toString();
}

std::wstring Path::toWString() const {
    return UnicodeUtils::Utf8ToWStr(toString());
}

Path::operator std::wstring() const {
    return toWString();
}

// Returns the text as it was given or joined, with repeated slashes and leading white space still
// in it.
std::string Path::toOriginString() const {
    return text_;
}

std::wstring Path::toOriginWString() const {
    return UnicodeUtils::Utf8ToWStr(text_);
}

std::string Path::getFileName() const {
    return fileName(text_, separator_);
}

std::string Path::getFileExt() const {
    return fileExt(text_, separator_);
}

std::string Path::getFileNameBase() const {
    return fileNameBase(text_, separator_);
}

std::wstring Path::getWFileName() const {
    return UnicodeUtils::Utf8ToWStr(getFileName());
}

std::wstring Path::getWFileExt() const {
    return UnicodeUtils::Utf8ToWStr(getFileExt());
}

std::wstring Path::getWFileNameBase() const {
    return UnicodeUtils::Utf8ToWStr(getFileNameBase());
}

// The parent starts with the default separator. With a backslash set, "a\b\c" gives a parent that
// prints as "a/b".
Path Path::getPathBase() const {
    return Path(pathBase(text_, separator_));
}

void Path::setFileExt(const std::string& extension) {
    setExtension(text_, separator_, extension);
}

bool Path::isAbsolute() const {
    return absolute(text_, separator_);
}

// The other path's raw text is appended and its separator is not consulted; the result is read
// with this path's separator.
Path& Path::add(const Path& other) {
    join(text_, separator_, other.text_);
    return *this;
}

Path& Path::operator+=(const Path& other) {
    return add(other);
}

// Spelling differences vanish, so "a//b/" equals "a/b". The separator is part of the compared
// text, so "a/b" written with "/" and with a backslash differ. Letter case counts.
bool Path::isSame(const Path& other) const {
    return toString() == other.toString();
}

bool Path::operator==(const Path& other) const {
    return isSame(other);
}

bool Path::operator!=(const Path& other) const {
    return !isSame(other);
}

// Ordering uses the same text as isSame, so two paths are equal exactly when neither is less, as
// sorted containers require.
bool Path::operator<(const Path& other) const {
    // std::string compares through memcmp, that is by unsigned bytes.
    return toString() < other.toString();
}

// The sum starts as a copy of the left path and so keeps its separator.
Path operator+(const Path& left, const Path& right) {
    Path joined(left);
    joined.add(right);
    return joined;
}

// Unlike the join of `path<char>`, an absolute right side does not replace the left: "a" / "/b"
// prints "a/b".
Path operator/(const Path& left, const Path& right) {
    return left + right;
}

// Gives one output text per path, in the same order, with duplicates kept.
std::vector<std::string> convert(const std::vector<Path>& paths) {
    std::vector<std::string> texts;
    texts.reserve(paths.size());
    for (const auto& path : paths) {
        texts.push_back(path.toString());
    }
    return texts;
}

// ---- Path16 ----

Path16::Path16() : separator_(L"/") {}
// The wide text is stored as it comes, with no UTF-8 step; from here on the shared templates treat
// it as they treat Path.
Path16::Path16(const std::wstring& text) : separator_(L"/"), text_(text) {}
Path16::Path16(const wchar_t* text) : separator_(L"/"), text_(text != nullptr ? text : L"") {}

Path16 Path16::clone() const {
    return *this;
}

void Path16::clear() {
    text_.clear();
}

// The rule is that of Path: a separator that mixes "/" with other characters leaves the current
// one in force.
void Path16::setDelim(const std::wstring& separator) {
    if (acceptableSeparator(separator)) {
        separator_ = separator;
    }
}

bool Path16::isEmpty() const {
    return text_.empty();
}

std::wstring Path16::toString() const {
    return outputText(text_, separator_);
}

Path16::operator std::wstring() const {
    return toString();
}

std::wstring Path16::toOriginString() const {
    return text_;
}

std::wstring Path16::getFileName() const {
    return fileName(text_, separator_);
}

std::wstring Path16::getFileExt() const {
    return fileExt(text_, separator_);
}

std::wstring Path16::getFileNameBase() const {
    return fileNameBase(text_, separator_);
}

// As in Path, the parent gets the default separator, and a bare "/" has an empty parent.
Path16 Path16::getPathBase() const {
    return Path16(pathBase(text_, separator_));
}

void Path16::setFileExt(const std::wstring& extension) {
    setExtension(text_, separator_, extension);
}

bool Path16::isAbsolute() const {
    return absolute(text_, separator_);
}

// The join is textual, so an absolute right side is put behind this path and does not replace it.
Path16& Path16::add(const Path16& other) {
    join(text_, separator_, other.text_);
    return *this;
}

Path16& Path16::operator+=(const Path16& other) {
    return add(other);
}

bool Path16::isSame(const Path16& other) const {
    return toString() == other.toString();
}

bool Path16::operator==(const Path16& other) const {
    return isSame(other);
}

bool Path16::operator!=(const Path16& other) const {
    return !isSame(other);
}

// The order is that of wchar_t values in the output text, without locale rules.
bool Path16::operator<(const Path16& other) const {
    return toString() < other.toString();
}

Path16 operator+(const Path16& left, const Path16& right) {
    Path16 joined(left);
    joined.add(right);
    return joined;
}

std::vector<std::wstring> convert(const std::vector<Path16>& paths) {
    std::vector<std::wstring> texts;
    texts.reserve(paths.size());
    for (const auto& path : paths) {
        texts.push_back(path.toString());
    }
    return texts;
}

}  // namespace common::fs
