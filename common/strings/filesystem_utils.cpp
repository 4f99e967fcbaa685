// FilesystemUtils' folders, files and whole-file buffers, the filesystemutils reads and writes, and
// ModuleUtils. Folder work goes through common::fs; reads and writes through standard file streams,
// whose state is taken only after the data was flushed, so a full disk is a failure, not a success.
#include "common/strings/filesystem_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <sstream>

#include <boost/utility/string_view.hpp>

#include "common/fs/file_ops.h"
#include "common/fs/generic_path.h"
#include "common/fs/path.h"
#include "common/strings/unicode_utils.h"
#include "common/system/environment.h"

namespace common {

namespace {

// Queries, reads, writes and deletes files and folders over POSIX calls, standard streams and
// common::fs. Wide paths are converted to UTF-8 and handed to the narrow code, so each operation
// has one implementation. GetMemoryMappedFile copies the file into a heap buffer rather than
// mapping it; its pair-returning overloads all go through wholeFile, and the caller owns the
// buffer until it passes it to ReleaseMemoryMappedFile. Failures are reported by empty, false,
// zero, null or -1 results, and no state is kept between calls.
std::pair<unsigned char*, std::size_t> wholeFile(const std::string& path) {
    std::size_t size = 0;
    unsigned char* buffer = FilesystemUtils::GetMemoryMappedFile(path, size);
    return {buffer, buffer != nullptr ? size : 0};
}

// Flushes and closes the stream; true when no write or the close failed.
bool finish(std::ofstream& stream) {
    // Closing writes out what is still buffered and sets failbit if that fails. A failed open or
    // write has left its own flag by then, so the single test below covers all three steps.
    stream.close();
    return !stream.fail();
}

}  // namespace

std::string FilesystemUtils::GetCurrentDir() {
    char buffer[1024] = {};
    // getcwd fails when the path and its terminating NUL do not fit in the buffer, so a very deep
    // folder yields an empty string, not a cut one.
    return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

std::wstring FilesystemUtils::GetCurrentDirW() {
    return UnicodeUtils::Utf8ToWStr(GetCurrentDir());
}

std::string FilesystemUtils::GetTmpDir() {
    // The order is the precedence: the first variable with a non-empty value wins. Whether that
    // folder exists is not checked.
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        std::string value = system::Environment::getVarValuesAsString(name);
        if (!value.empty()) {
            return value;
        }
    }
    return "/tmp";
}

std::wstring FilesystemUtils::GetTmpDirW() {
    return UnicodeUtils::Utf8ToWStr(GetTmpDir());
}

bool FilesystemUtils::MkDir(const std::string& path) {
    return fs::mkDir(fs::Path(path));
}

bool FilesystemUtils::MkDir(const std::wstring& path) {
    return MkDir(UnicodeUtils::WStrToUtf8(path));
}

// Returns false for a path that does not exist, so a caller cannot take false to mean that
// something is still there.
bool FilesystemUtils::Delete(const std::string& path) {
    const fs::Path target(path);
    struct stat link {};
    // Removing a link to a folder must not empty the folder it points to.
    if (::lstat(target.toString().c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return fs::rmFile(target);
    }
    if (!fs::isExist(target)) {
        return false;
    }
    return fs::isDir(target) ? fs::rmDir(target) : fs::rmFile(target);
}

bool FilesystemUtils::IsDirectoryExists(const std::string& path) {
    const fs::Path target(path);
    return fs::isExist(target) && fs::isDir(target);
}

bool FilesystemUtils::IsDirectoryExists(const std::wstring& path) {
    return IsDirectoryExists(UnicodeUtils::WStrToUtf8(path));
}

// Whatever exists and is not a folder counts as a file, pipes and devices included; readFile
// relies on this.
bool FilesystemUtils::FileExists(const std::string& path) {
    const fs::Path target(path);
    return fs::isExist(target) && !fs::isDir(target);
}

bool FilesystemUtils::FileExists(const std::wstring& path) {
    return FileExists(UnicodeUtils::WStrToUtf8(path));
}

std::time_t FilesystemUtils::GetFileLastWriteTime(const std::string& path) {
    // Folders end here too, so their time is reported as 0, just like that of a missing file.
    if (!FileExists(path)) {
        // Log seam (shared logger, Debug, tag "Common"):
        // "FilesystemUtils::GetFileLastWriteTime() File doesn't exist: {}" with the path.
        return 0;
    }
    struct stat status {};
    // Checked separately because the file can disappear between the test above and this call.
    if (::stat(fs::Path(path).toString().c_str(), &status) != 0) {
        // Log seam (shared logger, Debug, tag "Common"):
        // "FilesystemUtils::GetFileLastWriteTime() stat() error for file: {}" with the path.
        return 0;
    }
    return status.st_mtime;
}

std::time_t FilesystemUtils::GetFileLastWriteTime(const std::wstring& path) {
    return GetFileLastWriteTime(UnicodeUtils::WStrToUtf8(path));
}

// Answers 0 without looking at the path, so the result tells nothing about whether the file
// exists.
unsigned long long FilesystemUtils::GetFileVersion(const std::string&) {
    return 0;
}

unsigned long long FilesystemUtils::GetFileVersion(const std::wstring&) {
    return 0;
}

// Sets size only on success and leaves it untouched otherwise, which is why wholeFile starts from
// 0. An empty file gives null just as a failure does. A returned buffer comes from new[] and must
// be released by ReleaseMemoryMappedFile.
unsigned char* FilesystemUtils::GetMemoryMappedFile(const std::string& path, std::size_t& size) {
    // A folder opens as a stream on this platform but has no bytes to give.
    if (fs::isDir(fs::Path(path))) {
        return nullptr;
    }
    // Opening at the end lets tellg report the length directly; the stream has to be rewound
    // before reading.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff end = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (end <= 0) {
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(end);
    in.seekg(0, std::ios::beg);
    // The extra byte stays zero and is not counted in size: a 5-byte file takes 6 bytes and
    // reports 5. Text content can thus be read as a C string. nothrow turns a lack of memory into
    // a null result.
    auto* buffer = new (std::nothrow) unsigned char[length + 1]();
    if (buffer == nullptr) {
        return nullptr;
    }
    in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
    // A file that shrank after it was measured ends here; the buffer is freed, so the caller never
    // sees partial content.
    if (!in || static_cast<std::size_t>(in.gcount()) != length) {
        delete[] buffer;
        return nullptr;
    }
    size = length;
    return buffer;
}

unsigned char* FilesystemUtils::GetMemoryMappedFile(const std::wstring& path, std::size_t& size) {
    return GetMemoryMappedFile(UnicodeUtils::UncheckedWStrToUtf8(path), size);
}

// A view need not end in a NUL, so the path is copied by its length before it is opened.
std::pair<unsigned char*, std::size_t> FilesystemUtils::GetMemoryMappedFile(
    boost::basic_string_view<char> path) {
    return wholeFile(std::string(path.data(), path.size()));
}

std::pair<unsigned char*, std::size_t> FilesystemUtils::GetMemoryMappedFile(
    boost::basic_string_view<wchar_t> path) {
    return wholeFile(UnicodeUtils::UncheckedWStrToUtf8(std::wstring(path.data(), path.size())));
}

std::pair<unsigned char*, std::size_t> FilesystemUtils::GetMemoryMappedFile(const fs::path<char>& path) {
    return wholeFile(path.string());
}

std::pair<unsigned char*, std::size_t> FilesystemUtils::memoryMappedFile(const fs::path<char>& path) {
    return GetMemoryMappedFile(path);
}

// Takes the pointer as a number, which must be an address GetMemoryMappedFile returned. The
// caller's copy is not reset, so each address may be passed only once.
void FilesystemUtils::ReleaseMemoryMappedFile(unsigned long address) {
    if (address != 0) {
        delete[] reinterpret_cast<unsigned char*>(address);
    }
}

// Clears the caller's pointer, so a repeated call does nothing, as delete[] accepts null.
void FilesystemUtils::ReleaseMemoryMappedFile(unsigned char*& buffer) {
    delete[] buffer;
    buffer = nullptr;
}

namespace filesystemutils {

// Returns 0 on success and -1 on failure. The output is cleared first, so old content does not
// survive a failed open. An empty file is a success here, unlike in GetMemoryMappedFile.
int readFile(const std::string& path, std::string& out) {
    out.clear();
    if (!FilesystemUtils::FileExists(path)) {
        return -1;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return -1;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end == -1) {
        // No size to know (a pipe, say): take whatever the stream gives.
        in.clear();
        in.seekg(0, std::ios::beg);
        std::ostringstream all;
        // Reads from the stream buffer directly, so a flag set on the stream by a failed seek does
        // not stop the copy.
        all << in.rdbuf();
        out = all.str();
        return 0;
    }
    out.resize(static_cast<std::size_t>(end));
    in.seekg(0, std::ios::beg);
    in.read(out.data(), static_cast<std::streamsize>(end));
    const auto got = static_cast<std::size_t>(in.gcount());
    // On a short read the bytes that did arrive are kept, without the zero padding from resize,
    // but the result is still -1.
    if (got != out.size()) {
        out.resize(got);
        return -1;
    }
    return 0;
}

bool writeFile(const std::string& path, common::type::span<const unsigned char> bytes) {
    const std::string folder = FilesystemUtils::GetPathBase(path);
    if (!FilesystemUtils::IsDirectoryExists(folder)) {
        // The result is not needed: if the folder could not be made, opening the file fails and
        // finish returns false.
        FilesystemUtils::MkDir(folder);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return finish(out);
}

bool writeFile(const std::wstring& path, common::type::span<const unsigned char> bytes) {
    return writeFile(UnicodeUtils::WStrToUtf8(path), bytes);
}

// Null data is accepted with size 0, which still creates a missing file. Unlike writeFile, this
// does not create the parent folder.
bool appendFile(const std::string& path, const char* data, std::size_t size) {
    if (data == nullptr && size != 0) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(data, static_cast<std::streamsize>(size));
    return finish(out);
}

std::FILE* fopen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    // The std:: prefix is essential: a bare fopen would find this very function and recurse
    // without end.
    return std::fopen(path, mode);
}

std::FILE* wfopen(const wchar_t* path, const wchar_t* mode) {
    if (path == nullptr || mode == nullptr) {
        return nullptr;
    }
    // Both converted strings are temporaries that live until the end of the full expression, so
    // the pointers stay valid during the call.
    return std::fopen(UnicodeUtils::WStrToUtf8(path).c_str(), UnicodeUtils::WStrToUtf8(mode).c_str());
}

}  // namespace filesystemutils

// The path getters of this class return an empty string and GetModuleHandler returns null, so
// callers must cope with having no module location.
std::string ModuleUtils::GetModulePath() {
    return std::string();
}

std::string ModuleUtils::GetModulePath(void*) {
    return std::string();
}

std::string ModuleUtils::GetModuleDir() {
    return std::string();
}

std::string ModuleUtils::GetModuleDir(void*) {
    return std::string();
}

void* ModuleUtils::GetModuleHandler() {
    return nullptr;
}

}  // namespace common
