// The library's file-system path values: `Path` holds UTF-8 text, `Path16` wide text. A path keeps its
// text exactly as given or joined and normalises it only when it is read out, taken apart or compared,
// so a path built from a Windows-style or doubled-separator text still names the right file.
#pragma once

#include <string>
#include <vector>

namespace common::fs {

class Path {
public:
    Path();
    Path(const Path& other) = default;
    Path(Path&& other) noexcept = default;
    Path& operator=(const Path& other) = default;
    Path& operator=(Path&& other) noexcept = default;
    Path(const std::string& text);
    // A null pointer gives the empty path.
    Path(const char* text);
    // Converted to UTF-8; throws what UnicodeUtils::WStrToUtf8 throws for a value that is no code point.
    Path(const std::wstring& text);
    Path(const wchar_t* text);
    ~Path() = default;

    Path clone() const;
    // Empties the text; the separator stays.
    void clear();
    // The separator written on output and by joins. A separator that contains "/" and is not "/"
    // itself is refused (the path keeps its separator): output would have no fixed point with it.
    void setDelim(const std::string& separator);
    // True when the stored text is empty.
    bool isEmpty() const;

    // The normalised text with this path's separator.
    std::string toString() const;
    operator std::string() const;
    std::wstring toWString() const;
    operator std::wstring() const;
    // The stored text as given.
    std::string toOriginString() const;
    std::wstring toOriginWString() const;

    std::string getFileName() const;
    // "." and what follows the last "." of the file name; empty when the name has no ".".
    std::string getFileExt() const;
    std::string getFileNameBase() const;
    std::wstring getWFileName() const;
    std::wstring getWFileExt() const;
    std::wstring getWFileNameBase() const;
    // The parent folder, with separator "/"; empty for "/", "//" and a bare name.
    Path getPathBase() const;
    // Replaces the extension; the new one may come with or without its dot, and an empty one removes it.
    void setFileExt(const std::string& extension);
    // Begins with a separator, or its first component ends with ":" ("C:", "file:").
    bool isAbsolute() const;

    // Appends the other path's text behind this path's separator; an empty side adds no separator.
    Path& add(const Path& other);
    Path& operator+=(const Path& other);

    // Comparisons of the normalised texts; ordering by unsigned bytes, a prefix first.
    bool isSame(const Path& other) const;
    bool operator==(const Path& other) const;
    bool operator!=(const Path& other) const;
    bool operator<(const Path& other) const;

private:
    std::string separator_;
    std::string text_;
};

Path operator+(const Path& left, const Path& right);
// The same join as operator+.
Path operator/(const Path& left, const Path& right);
std::vector<std::string> convert(const std::vector<Path>& paths);

// The wide-text twin of Path; it never converts to or from UTF-8.
class Path16 {
public:
    Path16();
    Path16(const Path16& other) = default;
    Path16(Path16&& other) noexcept = default;
    Path16& operator=(const Path16& other) = default;
    Path16& operator=(Path16&& other) noexcept = default;
    Path16(const std::wstring& text);
    // A null pointer gives the empty path.
    Path16(const wchar_t* text);
    ~Path16() = default;

    Path16 clone() const;
    void clear();
    // Refuses a separator that contains L"/" and is not L"/" itself, as Path does.
    void setDelim(const std::wstring& separator);
    bool isEmpty() const;

    std::wstring toString() const;
    operator std::wstring() const;
    std::wstring toOriginString() const;

    std::wstring getFileName() const;
    std::wstring getFileExt() const;
    std::wstring getFileNameBase() const;
    Path16 getPathBase() const;
    void setFileExt(const std::wstring& extension);
    bool isAbsolute() const;

    Path16& add(const Path16& other);
    Path16& operator+=(const Path16& other);

    bool isSame(const Path16& other) const;
    bool operator==(const Path16& other) const;
    bool operator!=(const Path16& other) const;
    bool operator<(const Path16& other) const;

private:
    std::wstring separator_;
    std::wstring text_;
};

Path16 operator+(const Path16& left, const Path16& right);
std::vector<std::wstring> convert(const std::vector<Path16>& paths);

}  // namespace common::fs
