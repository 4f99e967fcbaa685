// Path texts and string-path access to the file system: normalising, joining and splitting path texts
// written with "/" or "\" (answers always use "/"), folders and files by UTF-8 or wide path, whole-file
// buffers, whole-file reads and writes. Failures come back as results (false, -1, null, 0).
#pragma once

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include <boost/utility/string_view_fwd.hpp>

#include "common/type/span.h"

namespace common::fs {
template <class Char>
class path;
}  // namespace common::fs

namespace common {

class FilesystemUtils {
public:
    // ---- Path texts (no file-system access) ----

    // Every run of separators ("/" or "\", mixed) becomes one "/"; white space at both ends goes; a
    // leading double separator stays "//"; a trailing separator stays. "." and ".." are kept as they are.
    template <class String>
    static String NormalizePath(const String& path);
    // The second piece alone when the first is empty; else the normalised first piece, "/" unless it
    // ends with one (or is only white space), and the second piece; all of it normalised.
    template <class String>
    static String JoinPath(const String& first, const String& second);
    template <class String>
    static String JoinPath(const String& first, const typename String::value_type* second);
    // Writes the pieces as JoinPath joins them, before its final normalisation.
    template <class String>
    static std::stringstream& JoinPathDetail(std::stringstream& stream, const String& first,
                                             const String& second);
    template <class String>
    static std::stringstream& JoinPathDetail(std::stringstream& stream, const String& first,
                                             const typename String::value_type* second);
    static std::stringstream& JoinPathDetail(std::stringstream& stream, const char* piece);
    // The non-empty components of the normalised path.
    template <class String>
    static std::vector<String> SplitPath(const String& path);
    // The last component; empty when the normalised path is empty or ends with "/".
    template <class String>
    static String GetPathFilename(const String& path);
    // The path without its file name, normalised; a folder keeps its trailing "/".
    template <class String>
    static String GetPathBase(const String& path);

    // ---- Folders and files ----

    // The working folder; empty when it does not fit 1024 bytes or cannot be read.
    static std::string GetCurrentDir();
    static std::wstring GetCurrentDirW();
    // The first non-empty of TMPDIR, TMP, TEMP and TEMPDIR, else "/tmp".
    static std::string GetTmpDir();
    static std::wstring GetTmpDirW();
    // Creates the folder and its missing ancestors.
    static bool MkDir(const std::string& path);
    static bool MkDir(const std::wstring& path);
    // Removes a folder with its contents, or a file. A symbolic link is removed itself, never what it
    // points to. False when nothing is at the path.
    static bool Delete(const std::string& path);
    static bool IsDirectoryExists(const std::string& path);
    static bool IsDirectoryExists(const std::wstring& path);
    // Something that is not a folder exists at the path.
    static bool FileExists(const std::string& path);
    static bool FileExists(const std::wstring& path);
    // Last modification in seconds since 1970; 0 when the file is missing or cannot be examined.
    static std::time_t GetFileLastWriteTime(const std::string& path);
    static std::time_t GetFileLastWriteTime(const std::wstring& path);
    // Always 0: files here carry no version resource.
    static unsigned long long GetFileVersion(const std::string& path);
    static unsigned long long GetFileVersion(const std::wstring& path);

    // ---- Whole-file buffers ----
    // The file read into a new[] array one byte longer than the file, the last byte 0; the caller frees
    // it with ReleaseMemoryMappedFile. Null (and `size` untouched) for an empty or unreadable file.
    static unsigned char* GetMemoryMappedFile(const std::string& path, std::size_t& size);
    // The wide path is converted without validation.
    static unsigned char* GetMemoryMappedFile(const std::wstring& path, std::size_t& size);
    // Buffer and size together; null and 0 on failure.
    static std::pair<unsigned char*, std::size_t> GetMemoryMappedFile(boost::basic_string_view<char> path);
    static std::pair<unsigned char*, std::size_t> GetMemoryMappedFile(boost::basic_string_view<wchar_t> path);
    static std::pair<unsigned char*, std::size_t> GetMemoryMappedFile(const fs::path<char>& path);
    static std::pair<unsigned char*, std::size_t> memoryMappedFile(const fs::path<char>& path);
    static void ReleaseMemoryMappedFile(unsigned long address);
    static void ReleaseMemoryMappedFile(unsigned char*& buffer);
};

namespace filesystemutils {

// Replaces `out` by the file's bytes: 0 on success; -1 when the file is missing, cannot be opened or
// gives fewer bytes than its size (then `out` holds what was read).
int readFile(const std::string& path, std::string& out);
// Creates the file's folder when missing, then creates or truncates the file and writes the bytes;
// true when they were all written and flushed.
bool writeFile(const std::string& path, common::type::span<const unsigned char> bytes);
bool writeFile(const std::wstring& path, common::type::span<const unsigned char> bytes);
// Appends the bytes, creating the file when missing; true when they were all written and flushed.
bool appendFile(const std::string& path, const char* data, std::size_t size);
std::FILE* fopen(const char* path, const char* mode);
// Both texts converted to UTF-8.
std::FILE* wfopen(const wchar_t* path, const wchar_t* mode);

}  // namespace filesystemutils

// Module locations are not known on this platform: empty texts and a null handle.
class ModuleUtils {
public:
    static std::string GetModulePath();
    static std::string GetModulePath(void* module);
    static std::string GetModuleDir();
    static std::string GetModuleDir(void* module);
    static void* GetModuleHandler();
};

}  // namespace common
