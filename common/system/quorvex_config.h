// Host locations and facts of the shared library: installation, per-user data, updates and
// temporary folders, the folder of the module that holds this code, file lookup next to it, host
// and user names, a UTC time stamp; and the host program's file-path callback.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/system/config_category.h"

namespace common {

// The stored data root; empty until the first GetAppDataPath or SetRootPath.
std::string& RootAppDataPath();

// Moves each time SetRootPath (or the first GetAppDataPath) stores a data root: a cheap way for
// memories of what the data folder held to notice that they now describe another folder.
std::uint64_t RootPathChanges();

// The cached temporary folder; empty until decided.
extern std::string _tmpPath;

class QuorvexConfig {
public:
    // Which configuration is asked for; no value is looked at on this platform.
    enum Category { General };

    QuorvexConfig() = delete;

    // "/usr/lib/quorvex/sdk"; "/usr/lib64/quorvex/sdk" on an Enterprise Linux kernel.
    static std::string GetInstallationPath();
    // The per-user data folder, decided and created on first use: "/root/.quorvex/" for root,
    // else HOME joined with ".quorvex/".
    static std::string GetAppDataPath();
    static std::string GetDataPath();
    static std::wstring GetAppDataPathW();
    // Stores `root` as the data folder (creating it when missing) and returns the former one. An
    // empty root lets the next GetAppDataPath decide anew.
    static std::string SetRootPath(const std::string& root);
    // The data folder joined with "updates/bin"; neither tested nor created.
    static std::string GetUpdatesPath();
    // The existing ones of HOME + "/.quorvex/" and "/root/.quorvex/", in this order; a process with
    // root rights skips the HOME candidate.
    static std::vector<std::string> GetQuorvexAppDataPaths();
    static std::string GetSdkPlatformFolderName();
    // The first existing `name` in the data folders, else GetPath(name).
    static std::string GetSdkIniPath(const std::string& name);
    // `name` in the folder of the module that holds this code; `name` alone when that is unknown.
    static std::string GetDllPath(const std::string& name);
    static std::wstring GetDllPath(const std::wstring& name);
    static std::string GetFilePath(const std::string& name);
    // An absolute `name` of an existing file unchanged, else GetDllPath(name).
    static std::string GetPath(const std::string& name, bool);
    static std::string GetPath(const std::string& name);

    // Uses `folder` when it exists or can be created; otherwise changes nothing.
    static void SetTmpPath(const std::string& folder);
    // Throws what UnicodeUtils::WStrToUtf8 throws for a value that is no code point.
    static void SetTmpPathW(const std::wstring& folder);
    // The library's temporary folder, normally "/tmp/Quorvex" (see the .cpp for the checks it must
    // pass before it is used).
    static std::string GetTmpPath();
    static std::wstring GetTmpPathW();

    // Host facts; empty texts when the system does not tell.
    static std::string GetCompName();
    static std::string GetSystemInfo();
    static std::string GetCurrentUserName();
    // UTC time as "YYYY-MM-DDTHH:MM:SS.mmmZ".
    static std::string getSystemTimeW3C();

    static std::string GetGraphicPath();
    static std::string GetGraphicPathCustom();

    // No configuration store exists on this platform: empty trees and texts.
    static ConfigCategory GetConfigCategories();
    static ConfigCategory GetConfigCategories(Category category);
    static ConfigCategory GetConfigCategories(Category category, const std::string& name);
    static std::string GetConfigParameter(ConfigCategory category, std::string name);

    // True when the environment variable "QUORVEX_LOG" exists.
    static bool IsQuorvexLoggingEnabled();
    static bool IsCPUPowerStateEnabled();
    static bool IsImageSensorTempEnabled();
    static void UpdateLogStatus();
};

namespace details {

// The data folder GetAppDataPath chooses for a process with or without root rights and the given
// HOME value.
std::string appDataPathFor(bool rootRights, const std::string& home);
// The installation folder for a kernel release text.
std::string installationPathFor(const std::string& kernelRelease);
// `time` as getSystemTimeW3C writes it.
std::string systemTimeW3C(std::chrono::system_clock::time_point time);

}  // namespace details

}  // namespace common

namespace quorvexconfig {

using path_function = void (*)(long, long);

// Stores the host's file-path callback (null clears it).
void setPathFunc(path_function callback);
path_function getPathFunc();
// Asks the callback for the path of `name`; empty without a callback or when it knows none.
std::string getPathFromCallback(std::string name);

}  // namespace quorvexconfig
