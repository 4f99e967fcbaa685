// Host locations and facts. The data root, the temporary-folder cache and the callback pointer are
// process-wide values guarded by one mutex; nothing logs while holding it, because the first log
// line of the process asks for the data folder.
#include "common/system/quorvex_config.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "common/fs/generic_path.h"
#include "common/fs/path.h"
#include "common/log/logger.h"
#include "common/strings/filesystem_utils.h"
#include "common/strings/unicode_utils.h"
#include "common/system/environment.h"
#include "common/system/process.h"

namespace common {

std::string _tmpPath;

namespace {

constexpr const char kRootDataFolder[] = "/root/";
constexpr const char kDataFolderName[] = ".quorvex/";
constexpr const char kInstallationPath[] = "/usr/lib/quorvex/sdk";
constexpr const char kInstallationPath64[] = "/usr/lib64/quorvex/sdk";
constexpr const char kLogTag[] = "quorvexconfig";

// Guards RootAppDataPath(), _tmpPath and the callback pointer.
std::mutex& hostStateMutex() {
    static std::mutex mutex;
    return mutex;
}

const std::string& tmpFolderName() {
    static const std::string name = "Quorvex";
    return name;
}

std::atomic<std::uint64_t>& rootPathChanges() {
    static std::atomic<std::uint64_t> changes{0};
    return changes;
}

std::string setRootPathLocked(const std::string& root) {
    std::string previous = RootAppDataPath();
    if (!FilesystemUtils::IsDirectoryExists(root)) {
        FilesystemUtils::MkDir(root);
    }
    RootAppDataPath() = root;
    // After the store: whoever sees the new count also sees the new root.
    rootPathChanges().fetch_add(1, std::memory_order_release);
    return previous;
}

// A folder only this user can change: a real folder (not a link), owned by the effective user and
// not writable by group or others.
bool isPrivateFolder(const std::string& folder) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Creates `folder` (mode 0700) when missing, with its missing ancestors, and tells whether it is
// private to this user.
bool makePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (!FilesystemUtils::MkDir(FilesystemUtils::GetPathBase(folder)) ||
            (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) {
            return false;
        }
    }
    return isPrivateFolder(folder);
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The folder of the module that holds this code, without a trailing "/"; empty when unknown.
std::string moduleFolder() {
    std::string file = fs::utils::self_path().string();
    if (file.empty() || file.front() != '/') {
        // The loader names the main program as it was started (argv[0]), which may be relative
        // to a former working folder or a bare name found on PATH.
        char buffer[PATH_MAX] = {};
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0) {
            return std::string();
        }
        file.assign(buffer, static_cast<std::size_t>(length));
    }
    return fs::Path(file).getPathBase().toString();
}

bool unameOf(utsname& names) {
    std::memset(&names, 0, sizeof names);
    return ::uname(&names) == 0;
}

void logHostLine(fmt::string_view format, fmt::string_view value) {
    common::log::logger::instance()->log_internal(kLogTag, common::log::level::Info, format, value);
}

}  // namespace

std::string& RootAppDataPath() {
    static std::string root;
    return root;
}

std::uint64_t RootPathChanges() {
    return rootPathChanges().load(std::memory_order_acquire);
}

namespace details {

std::string appDataPathFor(bool rootRights, const std::string& home) {
    return FilesystemUtils::JoinPath(rootRights ? std::string(kRootDataFolder) : home, kDataFolderName);
}

std::string installationPathFor(const std::string& kernelRelease) {
    return kernelRelease.find(".el") != std::string::npos ? kInstallationPath64 : kInstallationPath;
}

std::string systemTimeW3C(std::chrono::system_clock::time_point time) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[100] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return fmt::format("{}.{:03}Z", text, (nanoseconds / 1'000'000) % 1000);
}

}  // namespace details

std::string QuorvexConfig::GetInstallationPath() {
    utsname names;
    return details::installationPathFor(unameOf(names) ? names.release : "");
}

std::string QuorvexConfig::GetAppDataPath() {
    std::lock_guard<std::mutex> lock(hostStateMutex());
    if (!RootAppDataPath().empty()) {
        return RootAppDataPath();
    }
    const bool root = system::user::HasRootRights();
    const std::string folder = details::appDataPathFor(
        root, root ? std::string() : system::Environment::getVarValuesAsString("HOME"));
    setRootPathLocked(folder);
    return folder;
}

std::string QuorvexConfig::GetDataPath() {
    return GetAppDataPath();
}

std::wstring QuorvexConfig::GetAppDataPathW() {
    return UnicodeUtils::Utf8ToWStr(GetAppDataPath());
}

std::string QuorvexConfig::SetRootPath(const std::string& root) {
    std::lock_guard<std::mutex> lock(hostStateMutex());
    return setRootPathLocked(root);
}

std::string QuorvexConfig::GetUpdatesPath() {
    return FilesystemUtils::JoinPath(GetAppDataPath(), "updates/bin");
}

std::vector<std::string> QuorvexConfig::GetQuorvexAppDataPaths() {
    std::vector<std::string> folders;
    // A process with root rights never takes its files from a folder that HOME points to.
    if (!system::user::HasRootRights()) {
        const std::string home = system::Environment::getVarValuesAsString("HOME") + "/" + kDataFolderName;
        if (FilesystemUtils::IsDirectoryExists(home)) {
            folders.push_back(home);
        }
    }
    const std::string root = std::string(kRootDataFolder) + kDataFolderName;
    if (FilesystemUtils::IsDirectoryExists(root)) {
        folders.push_back(root);
    }
    return folders;
}

std::string QuorvexConfig::GetSdkPlatformFolderName() {
    return std::string();
}

std::string QuorvexConfig::GetSdkIniPath(const std::string& name) {
    const std::string platform = GetSdkPlatformFolderName();
    for (std::string folder : GetQuorvexAppDataPaths()) {
        if (!platform.empty()) {
            folder = FilesystemUtils::JoinPath(folder, platform);
        }
        const std::string candidate = FilesystemUtils::JoinPath(folder, name);
        if (FilesystemUtils::FileExists(candidate)) {
            return candidate;
        }
    }
    return GetPath(name, true);
}

std::string QuorvexConfig::GetDllPath(const std::string& name) {
    const std::string folder = moduleFolder();
    return folder.empty() ? name : folder + "/" + name;
}

std::wstring QuorvexConfig::GetDllPath(const std::wstring& name) {
    return UnicodeUtils::Utf8ToWStr(GetDllPath(UnicodeUtils::UncheckedWStrToUtf8(name)));
}

std::string QuorvexConfig::GetFilePath(const std::string& name) {
    return GetDllPath(name);
}

std::string QuorvexConfig::GetPath(const std::string& name, bool) {
    if (fs::Path(name).isAbsolute() && FilesystemUtils::FileExists(name)) {
        return name;
    }
    return GetDllPath(name);
}

std::string QuorvexConfig::GetPath(const std::string& name) {
    return GetPath(name, true);
}

void QuorvexConfig::SetTmpPath(const std::string& folder) {
    std::lock_guard<std::mutex> lock(hostStateMutex());
    if (folder == _tmpPath) {
        return;
    }
    if (FilesystemUtils::IsDirectoryExists(folder) || FilesystemUtils::MkDir(folder)) {
        _tmpPath = folder;
    }
}

void QuorvexConfig::SetTmpPathW(const std::wstring& folder) {
    SetTmpPath(UnicodeUtils::WStrToUtf8(folder));
}

// The default folder sits in a folder every user can write to, so it is used only when it is a
// real folder of this user that nobody else can change; a folder another user made first (or a
// link planted there) is passed over for "Quorvex-<user id>" beside it.
std::string QuorvexConfig::GetTmpPath() {
    std::lock_guard<std::mutex> lock(hostStateMutex());
    if (!_tmpPath.empty()) {
        return _tmpPath;
    }
    const std::string base = FilesystemUtils::GetTmpDir();
    const std::string folder = FilesystemUtils::JoinPath(base, tmpFolderName().c_str());
    if (makePrivateFolder(folder)) {
        _tmpPath = folder;
        return folder;
    }
    const std::string own =
        FilesystemUtils::JoinPath(base, fmt::format("{}-{}", tmpFolderName(), ::geteuid()).c_str());
    if (pathExists(folder) && makePrivateFolder(own)) {
        _tmpPath = own;
        return own;
    }
    // Not cached: the next call tries again. A foreign folder is never handed out.
    return pathExists(folder) ? own : folder;
}

std::wstring QuorvexConfig::GetTmpPathW() {
    return UnicodeUtils::Utf8ToWStr(GetTmpPath());
}

std::string QuorvexConfig::GetCompName() {
    utsname names;
    return unameOf(names) ? names.nodename : std::string();
}

std::string QuorvexConfig::GetSystemInfo() {
    utsname names;
    if (!unameOf(names)) {
        return std::string();
    }
    return fmt::format("{}, {}, {}, {}, {}", names.sysname, names.nodename, names.release, names.version,
                       names.machine);
}

std::string QuorvexConfig::GetCurrentUserName() {
    char name[LOGIN_NAME_MAX + 1] = {};
    return ::getlogin_r(name, sizeof name) == 0 ? name : std::string();
}

std::string QuorvexConfig::getSystemTimeW3C() {
    return details::systemTimeW3C(std::chrono::system_clock::now());
}

std::string QuorvexConfig::GetGraphicPath() {
    return std::string();
}

std::string QuorvexConfig::GetGraphicPathCustom() {
    return std::string();
}

ConfigCategory QuorvexConfig::GetConfigCategories() {
    return ConfigCategory();
}

ConfigCategory QuorvexConfig::GetConfigCategories(Category) {
    return ConfigCategory();
}

ConfigCategory QuorvexConfig::GetConfigCategories(Category, const std::string&) {
    return ConfigCategory();
}

std::string QuorvexConfig::GetConfigParameter(ConfigCategory, std::string) {
    return std::string();
}

bool QuorvexConfig::IsQuorvexLoggingEnabled() {
    return common::log::isEnvironmentLogForce();
}

bool QuorvexConfig::IsCPUPowerStateEnabled() {
    return false;
}

bool QuorvexConfig::IsImageSensorTempEnabled() {
    return false;
}

void QuorvexConfig::UpdateLogStatus() {}

}  // namespace common

namespace quorvexconfig {

namespace {

path_function g_pPathFunc = nullptr;

// Room for the longest path a host may write. The callback is given no size, so the buffer is far
// larger than any path and its last byte is forced to zero before it is read.
constexpr std::size_t kPathBufferSize = 4096 + 16;

}  // namespace

void setPathFunc(path_function callback) {
    {
        std::lock_guard<std::mutex> lock(common::hostStateMutex());
        g_pPathFunc = callback;
    }
    common::log::logger::instance()->log_internal(
        common::kLogTag, common::log::level::Info, "setPathFunc = {}",
        reinterpret_cast<void const*>(reinterpret_cast<std::uintptr_t>(callback)));
}

path_function getPathFunc() {
    std::lock_guard<std::mutex> lock(common::hostStateMutex());
    return g_pPathFunc;
}

std::string getPathFromCallback(std::string name) {
    const path_function callback = getPathFunc();
    if (callback == nullptr) {
        return std::string();
    }
    std::vector<char> buffer(kPathBufferSize, '\0');
    callback(static_cast<long>(reinterpret_cast<std::uintptr_t>(name.c_str())),
             static_cast<long>(reinterpret_cast<std::uintptr_t>(buffer.data())));
    buffer.back() = '\0';
    std::string result(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
    common::logHostLine("getPathFromCallback = {}", result);
    return result;
}

}  // namespace quorvexconfig
